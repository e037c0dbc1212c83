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
#include "protocol/named_values.h"
#include "tools/corvanectl_failure.h"
#include "tools/corvanectl_secret.h"
#include "tools/corvanectl_values.h"

namespace corvanectl {

using corvane::SettingRow;
using corvane::StringList;
using corvane::TServiceSettings;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Names in a column as wide as the longest, then the values.
void PrintColumns(const Pairs& pairs) {
    std::size_t width = 0;
    for (const auto& [name, value] : pairs) width = std::max(width, name.size());
    for (const auto& [name, value] : pairs)
        std::cout << std::left << std::setw(static_cast<int>(width + 2)) << name << value << '\n';
}

std::string KindName(const SettingRow& row) {
    if (row.IsSecret()) return "password";
    return row.kind == corvane::SettingKind::Boolean ? "boolean" : "text";
}

// A value carried by name as the service sent it; empty when it sent none.
std::string NamedText(const corvane::NamedValues& named, const SettingRow& row) {
    const std::string* value = corvane::FindNamedValue(named, row.name);
    return value ? *value : std::string();
}

const SettingRow& WebhookEnabledRow() { return *corvane::FindSetting(corvane::webhook_setting::kEnabled); }

}  // namespace

int Status(Service& service) {
    const StringList status = service.Status();
    const std::string ipv6 = service.PublicIPv6();
    const TServiceSettings settings = service.Settings();
    const auto named = service.NamedSettingsIfSupported();
    std::cout << "Computer Name: " << status[1] << '\n' << "Public IP Address: " << status[2] << '\n';
    if (!ipv6.empty()) std::cout << "Public IPv6 Address: " << ipv6 << '\n';
    std::cout << "Local IP Address: " << status[3] << '\n'
              << "Email Alerts: " << OnOff(settings.EmailEnabled) << '\n'
              << "SMS Text Alerts: " << OnOff(settings.SMSTextEnabled) << '\n';
    if (named) std::cout << "Push Alerts: " << ShownValue(WebhookEnabledRow(), NamedText(*named, WebhookEnabledRow()), {}) << '\n';
    if (const auto checks = service.LastCheckIfSupported()) {
        const std::time_t now = std::time(nullptr);
        if (checks->last) std::cout << corvane::LastCheckLine(*checks->last, now) << '\n';
        if (checks->nextTimerCheck) std::cout << corvane::NextCheckLine(*checks->nextTimerCheck, now) << '\n';
    }
    return kSuccess;
}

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

int Show(Service& service) {
    const TServiceSettings settings = service.Settings();
    const auto providers = service.Providers();
    const auto named = service.NamedSettingsIfSupported();
    Pairs pairs;
    for (const SettingRow& row : corvane::kSettingsTable) {
        if (row.getSettingsLine) pairs.emplace_back(row.name, ShownValue(row, corvane::SettingText(settings, row), providers));
        if (row.byName && named) pairs.emplace_back(row.name, ShownValue(row, NamedText(*named, row), providers));
    }
    PrintColumns(pairs);
    if (!named) std::cerr << "corvanectl: the service does not support push alerts; it has no Webhook settings\n";
    return kSuccess;
}

int Set(Service& service, const std::vector<std::string>& args) {
    if (args.empty()) throw Failure{kBadUsage, "set needs a NAME and a VALUE"};
    // Every name is checked before anything is asked, read or saved.
    struct Change {
        const SettingRow* row;
        std::optional<std::string> value;  // none: a secret, read below
    };
    std::vector<Change> changes;
    bool byName = false, inList = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const SettingRow& row = SettableSetting(args[i]);
        (row.byName ? byName : inList) = true;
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
        changes.push_back({&row, args[++i]});
    }
    // Known to the service before anything is saved.
    if (byName) service.NamedSettings();
    TServiceSettings settings = inList ? service.Settings() : TServiceSettings{};
    const auto providers = inList ? service.Providers() : std::vector<corvane::TCellularProvider>{};
    std::vector<std::string> texts;
    for (const Change& change : changes) {
        const std::string value = change.value ? *change.value : ReadSecret(change.row->name, SpansLines(*change.row));
        texts.push_back(ListText(*change.row, value, providers));
    }
    corvane::NamedValues named;
    for (std::size_t k = 0; k < changes.size(); ++k) {
        if (changes[k].row->byName)
            named.emplace_back(changes[k].row->name, texts[k]);
        else
            corvane::StoreSettingText(settings, *changes[k].row, texts[k]);
    }
    if (inList) service.Save(settings);
    if (byName) service.SaveNamed(named);
    return kSuccess;
}

int Providers(Service& service) {
    const auto providers = service.Providers();
    for (std::size_t k = 0; k < providers.size(); ++k)
        std::cout << std::right << std::setw(3) << k << "  " << providers[k].Name << " (" << providers[k].Gateway
                  << ")\n";
    return kSuccess;
}

int History(Service& service) {
    const std::filesystem::path path = corvane::LogFilePath();
    // The service may keep the log where this user cannot look; a service from before it served
    // the history (or none) leaves the log beside this program.
    auto rows = service.History();
    if (!rows) rows = corvane::ReadHistoryLog(path);
    if (!rows) {
        std::error_code error;
        if (!std::filesystem::exists(path, error) && !error) return kSuccess;  // no change seen yet
        const int reason = ::access(path.c_str(), R_OK) == 0 ? EIO : errno;
        throw Failure{kFailed, "cannot read the history log " + path.string() + ": " + std::strerror(reason)};
    }
    std::size_t when = 0, publicAddress = 0;
    for (const StringList& row : *rows) {
        when = std::max(when, row.empty() ? 0 : row[0].size());
        publicAddress = std::max(publicAddress, row.size() > 1 ? row[1].size() : 0);
    }
    for (const StringList& row : *rows) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            std::string field = row[k];
            if (k + 1 < row.size()) field.resize(std::max(field.size(), k == 0 ? when : publicAddress), ' ');
            line += (k == 0 ? "" : "  ") + field;
        }
        std::cout << line << '\n';
    }
    return kSuccess;
}

int PrintSettingNames() {
    for (const SettingRow& row : corvane::kSettingsTable)
        if (row.saveSettingsLine || row.byName) std::cout << row.name << ' ' << KindName(row) << '\n';
    return kSuccess;
}

}  // namespace corvanectl
