/*
 * Carries out the commands that read or change the service's settings, run a check, or print
 * carriers, history and setting names. A command asks the Service for its data first, shapes it as
 * text lines, a Table or JSON fields, and prints it according to the shared Output() flags.
 * Settings are reached in two ways, which the code keeps apart throughout: as one TServiceSettings
 * record, or by name, which a service may not support. Failures leave as exceptions for main to
 * report; a failed check is instead printed and returned as an exit code.
 */
#include "tools/corvanectl_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <utility>

#include "alerts/webhook.h"
#include "core/check_report.h"
#include "core/history_log_reader.h"
#include "core/program_paths.h"
#include "core/settings_table.h"
#include "core/reachability.h"
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_output.h"
#include "tools/corvanectl_secret.h"
#include "tools/corvanectl_values.h"

namespace corvanectl {

using corvane::SettingRow;
using corvane::StringList;
using corvane::TServiceSettings;

namespace {

// The secret test comes first, so a secret counts as a password whatever kind its row has; what is
// neither secret nor Boolean is text.
std::string KindName(const SettingRow& row) {
    if (row.IsSecret()) return "password";
    return row.kind == corvane::SettingKind::Boolean ? "boolean" : "text";
}

// A value carried by name as the service sent it; empty when it sent none.
std::string NamedText(const corvane::NamedValues& named, const SettingRow& row) {
    // A name that was not sent and one sent with an empty value look the same to the caller.
    const std::string* value = corvane::FindNamedValue(named, row.name);
    return value ? *value : std::string();
}

// The result is dereferenced at once, so the settings table must keep a row under this name.
const SettingRow& WebhookEnabledRow() { return *corvane::FindSetting(corvane::webhook_setting::kEnabled); }

// The settings of the desktop's hidden Run Program and FTP tabs: shown only with --all.
bool OfHiddenTab(const SettingRow& row) {
    // Names are compared exactly. A further setting of those tabs must be added here, or show
    // prints it without --all.
    for (std::string_view name : {"RunProgramEnabled", "FTPEnabled", "RunProgramPath", "FTPHost", "FTPUsername",
                                  "FTPPassword"})
        if (row.name == name) return true;
    return false;
}

}  // namespace

// The check's report as JSON, in the words of the control protocol's list.
std::string CheckJson(const corvane::CheckStatus& checks) {
    // The fields below pick from this list by position: 1 to 6 describe the last check and 7 is
    // the next one, so they must change together with CheckStatusList.
    const StringList lines = corvane::CheckStatusList(checks);
    std::vector<JsonField> fields;
    // Both members are optional: with no last check and no timer the result is an empty object, so
    // a script must test for the key.
    if (checks.last) {
        fields.push_back({"lastCheck", JsonObject({{"time", lines[1], true},
                                                   {"trigger", lines[2]},
                                                   {"outcome", lines[3]},
                                                   {"previousAddress", lines[4]},
                                                   {"address", lines[5]},
                                                   {"reason", lines[6]}}),
                          true});
    }
    if (checks.nextTimerCheck) fields.push_back({"nextCheck", lines[7], true});
    return JsonObject(fields);
}

// Everything is fetched before the first line is printed, so a call that throws leaves no half
// answer on standard output. Positions 1, 2 and 3 of the status list are the computer name, the
// public address and the local address.
int Status(Service& service) {
    const StringList status = service.Status();
    const std::string ipv6 = service.PublicIPv6();
    const TServiceSettings settings = service.Settings();
    const auto named = service.NamedSettingsIfSupported();
    const auto checks = service.LastCheckIfSupported();
    // Dereferences named, so call it only once named is known to hold a value. An empty text
    // counts as off without being parsed.
    const auto pushOn = [&] {
        const std::string text = NamedText(*named, WebhookEnabledRow());
        return !text.empty() && corvane::StrToBool(text);
    };
    if (Output().json) {
        std::vector<JsonField> fields{{"computerName", status[1]}, {"publicIPAddress", status[2]}};
        if (!ipv6.empty()) fields.push_back({"publicIPv6Address", ipv6});
        fields.push_back({"localIPAddress", status[3]});
        fields.push_back({"emailAlerts", JsonBool(settings.EmailEnabled), true});
        fields.push_back({"smsTextAlerts", JsonBool(settings.SMSTextEnabled), true});
        if (named) fields.push_back({"pushAlerts", JsonBool(pushOn()), true});
        if (checks) fields.push_back({"checks", CheckJson(*checks), true});
        std::cout << JsonObject(fields) << '\n';
        return kSuccess;
    }
    std::cout << "Computer Name: " << status[1] << '\n' << "Public IP Address: " << status[2] << '\n';
    if (!ipv6.empty()) std::cout << "Public IPv6 Address: " << ipv6 << '\n';
    std::cout << "Local IP Address: " << status[3] << '\n'
              << "Email Alerts: " << OnOff(settings.EmailEnabled) << '\n'
              << "SMS Text Alerts: " << OnOff(settings.SMSTextEnabled) << '\n';
    if (named) std::cout << "Push Alerts: " << ShownValue(WebhookEnabledRow(), NamedText(*named, WebhookEnabledRow()), {}) << '\n';
    // One reading of the clock serves both lines, so they are worded from the same moment. A
    // reachability word that yields no verdict prints nothing.
    if (checks) {
        const std::time_t now = std::time(nullptr);
        if (checks->last) std::cout << corvane::LastCheckLine(*checks->last, now) << '\n';
        if (checks->nextTimerCheck) std::cout << corvane::NextCheckLine(*checks->nextTimerCheck, now) << '\n';
        if (const auto verdict = corvane::ReachabilityFromWord(checks->reachability))
            std::cout << corvane::ReachabilityText(*verdict) << '\n';
    }
    return kSuccess;
}

// A failed lookup is an answer, not an exception: its line goes to standard output and only the
// exit code tells it apart. Outcomes other than LookupFailed and Failed give 0.
int Check(Service& service) {
    const corvane::CheckStatus status = service.CheckNow();
    if (!status.last) throw Failure{kFailed, "the service's answer to a check is not understood: no check in it"};
    const corvane::CheckReport& report = *status.last;
    std::cout << corvane::LastCheckLine(report, std::time(nullptr)) << '\n';
    const bool failed = report.outcome == corvane::CheckOutcome::LookupFailed || report.outcome == corvane::CheckOutcome::Failed;
    return failed ? kFailed : kSuccess;
}

int Reload(Service& service) {
    service.ReloadSettings();
    return kSuccess;
}

// Merges both kinds of settings into one table, in the order of kSettingsTable. Without support
// for named settings those rows are left out, and the note goes to standard error so that JSON on
// standard output stays parseable; the exit code is still 0.
int Show(Service& service) {
    const TServiceSettings settings = service.Settings();
    const auto providers = service.Providers();
    const auto named = service.NamedSettingsIfSupported();
    Table table{{"NAME", "VALUE"}, {"name", "value"}, {}};
    for (const SettingRow& row : corvane::kSettingsTable) {
        if (!Output().all && OfHiddenTab(row)) continue;
        if (row.getSettingsLine) table.rows.push_back({std::string(row.name), ShownValue(row, corvane::SettingText(settings, row), providers)});
        if (row.byName && named) table.rows.push_back({std::string(row.name), ShownValue(row, NamedText(*named, row), providers)});
    }
    Print(table);
    if (!named) std::cerr << "corvanectl: the service does not support push alerts; it has no Webhook settings\n";
    return kSuccess;
}

// Works in passes: check the names, read the current state, read and convert the values, then
// store and save. For example, "SMSTextPhoneNumber 5551234567 WebhookURL" gives two changes: the
// first takes the argument after it, the second has no value and is read from standard input.
int Set(Service& service, const std::vector<std::string>& args) {
    if (args.empty()) throw Failure{kBadUsage, "set needs a NAME and a VALUE"};
    // Every name is checked before anything is asked, read or saved.
    struct Change {
        // Used after the loop that finds it, so SettableSetting must return a row that outlives
        // the call.
        const SettingRow* row;
        std::optional<std::string> value;  // none: a secret, read below
    };
    std::vector<Change> changes;
    // These record which of the two stores the changes touch; the other is neither read nor saved.
    bool byName = false, inList = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const SettingRow& row = SettableSetting(args[i]);
        (row.byName ? byName : inList) = true;
        // A setting name may follow a secret, since it begins the next change.
        if (row.IsSecret()) {
            // Never echoed: what follows is taken for a secret typed by mistake.
            if (i + 1 < args.size() && !IsSettingName(args[i + 1]))
                throw Failure{kBadUsage, std::string(row.name) +
                                             " takes no value on the command line, where other users can read "
                                             "it; it is read from standard input"};
            changes.push_back({&row, std::nullopt});
            continue;
        }
        if (i + 1 >= args.size()) throw Failure{kBadUsage, std::string(row.name) + " needs a value"};
        // Stepping over the value makes the loop land on the next name, so a value may itself look
        // like a setting name.
        changes.push_back({&row, args[++i]});
    }
    // Known to the service before anything is saved.
    if (byName) service.NamedSettings();
    // Save takes the whole record, so the changes are laid over the service's current one;
    // starting from an empty record would wipe the settings not named.
    TServiceSettings settings = inList ? service.Settings() : TServiceSettings{};
    const auto providers = inList ? service.Providers() : std::vector<corvane::TCellularProvider>{};
    std::vector<std::string> texts;
    // Secrets are read in command-line order. All values are converted before the first save, so
    // an exception from ListText leaves the service's settings as they were.
    for (const Change& change : changes) {
        const std::string value = change.value ? *change.value : ReadSecret(change.row->name, SpansLines(*change.row));
        texts.push_back(ListText(*change.row, value, providers));
    }
    corvane::NamedValues named;
    // texts[k] belongs to changes[k]. A by-name setting given twice is sent twice, in the order
    // given.
    for (std::size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].row->byName)
            named.emplace_back(changes[k].row->name, texts[k]);
        else
            corvane::StoreSettingText(settings, *changes[k].row, texts[k]);
    }
    // An exception from the first save ends the command before the named settings are sent.
    if (inList) service.Save(settings);
    if (byName) service.SaveNamed(named);
    return kSuccess;
}

int Providers(Service& service) {
    const auto providers = service.Providers();
    Table table{{"#", "CARRIER", "GATEWAY"}, {"position", "name", "gateway"}, {}};
    // Positions count from 0; SMSTextProvider accepts this number in place of the carrier's name.
    for (std::size_t k = 0; k < providers.size(); ++k)
        table.rows.push_back({std::to_string(k), providers[k].Name, providers[k].Gateway});
    Print(table);
    return kSuccess;
}

int History(Service& service) {
    const std::filesystem::path path = corvane::LogFilePath();
    // The service may keep the log where this user cannot look; a service from before it served
    // the history (or none) leaves the log beside this program.
    auto rows = service.History();
    // Only a missing result leads to the file; an empty history from the service is a valid answer
    // and is kept.
    if (!rows) rows = corvane::ReadHistoryLog(path);
    if (!rows) {
        std::error_code error;
        // An error from exists, such as a directory that may not be searched, counts as
        // unreadable, not as a missing log.
        if (std::filesystem::exists(path, error) || error) {
            // If access finds the file readable, permission is not the cause and errno says
            // nothing useful, so a general I/O error is reported.
            const int reason = ::access(path.c_str(), R_OK) == 0 ? EIO : errno;
            throw Failure{kFailed, "cannot read the history log " + path.string() + ": " + std::strerror(reason)};
        }
        rows.emplace();   // no change seen yet
    }
    // With --json an empty history still goes through Print, so a script gets its usual format,
    // not a sentence.
    if (rows->empty() && !Output().json) {
        std::cout << "No address changes yet.\n";
        return kSuccess;
    }
    Table table{{"DATE", "PUBLIC IP", "LOCAL IP"}, {"date", "publicIPAddress", "localIPAddress"}, {}};
    // Copied so that it can be padded and moved: a row of two texts gets an empty third cell to
    // match the headings.
    for (StringList row : *rows) {
        row.resize(std::max<std::size_t>(row.size(), 3));
        table.rows.push_back(std::move(row));
    }
    Print(table);
    return kSuccess;
}

// Needs no service, so Main can answer --setting-names while still reading options. Rows that can
// be shown but not saved are left out.
int PrintSettingNames() {
    for (const SettingRow& row : corvane::kSettingsTable)
        if (row.saveSettingsLine || row.byName) std::cout << row.name << ' ' << KindName(row) << '\n';
    return kSuccess;
}

}  // namespace corvanectl
