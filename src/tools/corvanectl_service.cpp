/*
 * Gives each verb a plain call on the service and turns the client's exceptions into Failures with
 * an exit code and a message. Calls go through Ask, except History, which treats a service it
 * cannot reach as an ordinary case. Each call tells Ask what a connection closed in silence would
 * mean for its command. Replies that need parsing are parsed after Ask returns, with a Failure of
 * their own. Reload and check use a separate client with a longer time-out, made from the stored
 * options.
 */
#include "tools/corvanectl_service.h"

#include <unistd.h>

#include <algorithm>

#include "core/errors.h"
#include "platform/peer_credentials.h"
#include "platform/service_advice.h"
#include "tools/corvanectl_failure.h"

namespace corvanectl {

using corvane::SettingRow;
using corvane::SettingsList;
using corvane::StringList;
using corvane::TServiceSettings;

namespace {

std::string Endpoint(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// Used for every call that passes Closed::OlderService. PublicIPv6 and NamedSettingsIfSupported
// catch that Failure, so their callers do not see this text.
constexpr const char* kNoPushAlerts =
    "the service does not support push alerts (the Webhook settings and test-push); it is older than "
    "corvanectl: upgrade it";

constexpr const char* kNoPushTargets =
    "the service does not support push targets and health pings (notify and health); it is older than "
    "corvanectl: upgrade it";
constexpr const char* kNoDnsUpdates =
    "the service does not support DNS updates; it is older than corvanectl: upgrade it";
constexpr const char* kNoCheckNow =
    "the service does not support Check Now (check) nor report its last check; it is older than corvanectl: "
    "upgrade it";

constexpr const char* kNoReload =
    "the service does not support reload; it is older than corvanectl: upgrade it, or send it SIGHUP";

// The service hangs up without a word on a user it does not serve; for a user it serves, the
// same silence means the command failed in the service, or one it does not know.
bool Served() { return corvane::IsAdministrator(::getuid()); }

// Only builds the Failure; the caller throws it. The account name of the calling user is filled
// in, so the command can be copied as printed.
Failure NotServed() {
    return {kNotAllowed, "CorvaneService does not serve this user: it serves only root, its own user and "
                         "the members of the group " + std::string(corvane::kAdminGroup) +
                             ".\nAn administrator can add you with 'sudo usermod -aG " +
                             std::string(corvane::kAdminGroup) + " " + corvane::AccountName(::getuid()) +
                             "'; then log in again."};
}

}  // namespace

// The options are kept beside the client because ReloadSettings and CheckNow build clients of
// their own from them. The port is kept for the messages.
Service::Service(corvane::ControlClientOptions options) : options_(options), client_(options), port_(options.port) {}

// Runs the command on the shared client and returns its result. Handlers are tried in order, so
// the general ControlError stays last, after the errors that have their own message. A Failure
// thrown by the command itself matches none of them and passes through unchanged, which DnsRequest
// relies on.
template <class Command>
auto Service::Ask(Command&& command, Closed closed) {
    try {
        return command(client_);
    } catch (const corvane::ControlListenerError& e) {
        throw Failure{kUnreachable, std::string(e.what()) + "\nSee 'systemctl status CorvaneSvc' and 'ss -tlpn'."};
    } catch (const corvane::ControlConnectError& e) {
        throw Failure{kUnreachable, "cannot reach CorvaneService on " + Endpoint(port_) + ": " + e.what() + "\n" +
                                        corvane::RunningAdvice()};
    } catch (const corvane::ControlTimeoutError& e) {
        throw Failure{kUnreachable, "CorvaneService on " + Endpoint(port_) + " does not answer: " + e.what()};
    } catch (const corvane::ControlClosedError&) {
        // This must come before the reasons below: a user who is not served meets the same
        // silence, and would otherwise be told to upgrade a service that may be current.
        if (!Served()) throw NotServed();
        if (closed == Closed::OlderService) throw Failure{kNotSupported, kNoPushAlerts};
        if (closed == Closed::OlderServiceNoPushTargets) throw Failure{kNotSupported, kNoPushTargets};
        if (closed == Closed::OlderServiceDns) throw Failure{kNotSupported, kNoDnsUpdates};
        if (closed == Closed::NoCheckNow) throw Failure{kNotSupported, kNoCheckNow};
        if (closed == Closed::NoReload) throw Failure{kNotSupported, kNoReload};
        // Reached with CommandFailed, the default, for commands whose silence is not put down to
        // the service's age.
        throw Failure{kFailed, "CorvaneService closed the connection without an answer; " + corvane::ServiceLogAdvice()};
    } catch (const corvane::ControlSaveError& e) {
        // A value the service refused is a bad value, whichever verb sent it.
        if (closed == Closed::OlderServiceNoPushTargets || closed == Closed::OlderServiceDns)
            throw Failure{kBadValue, e.what()};
        // A reload sends no settings, so its refusal gets words of its own instead of the message
        // about saving.
        if (closed == Closed::NoReload) throw Failure{kFailed, std::string("the service did not reload: ") + e.what()};
        throw Failure{kFailed, std::string("the service did not save the settings: ") + e.what()};
    } catch (const corvane::ControlError& e) {
        throw Failure{kFailed, std::string("the service's answer is not understood: ") + e.what()};
    }
}

// Starts from the initial settings, so whatever ReadList does not fill in keeps its initial value.
// A list that cannot be read is a kFailed Failure, and no half-read settings are returned.
TServiceSettings Service::Settings() {
    const StringList lines = Ask([](corvane::ControlClient& c) { return c.GetSettings(); });
    TServiceSettings settings = corvane::InitialServiceSettings();
    try {
        corvane::ReadList(lines, SettingsList::GetSettings, settings);
    } catch (const corvane::CorvaneError& e) {
        throw Failure{kFailed, std::string("the service's settings are not whole: ") + e.what()};
    }
    return settings;
}

StringList Service::Status() {
    StringList lines = Ask([](corvane::ControlClient& c) { return c.UpdateStatus(); });
    // Callers can use the first four lines without checking the length: a reply of 2 lines grows
    // to 4 and one of 6 stays as it is.
    lines.resize(std::max<std::size_t>(lines.size(), 4));
    return lines;
}

std::string Service::PublicIPv6() {
    try {
        return Ask([](corvane::ControlClient& c) { return c.GetPublicIPv6(); }, Closed::OlderService);
    } catch (const Failure& failure) {
        // Only the missing command becomes an empty answer. An unreachable service or a user who
        // is not served still ends in a Failure.
        if (failure.code == kNotSupported) return {};
        throw;
    }
}

corvane::NamedValues Service::NamedSettings() {
    return Ask([](corvane::ControlClient& c) { return c.GetNamedSettings(); }, Closed::OlderService);
}

// Calls the client directly, because Ask would turn a service that is not running into a
// kUnreachable Failure. Here that case is an empty optional, which lets the caller turn to another
// source, while an empty list means that the service answered and has no rows.
std::optional<std::vector<StringList>> Service::History() {
    try {
        return client_.GetHistoryLog();
    } catch (const corvane::ControlClosedError&) {
        if (!Served()) throw NotServed();  // the log it keeps is no business of this user
        return std::nullopt;               // a service from before it served the history
    } catch (const corvane::ControlError&) {
        return std::nullopt;  // none running: the log beside this program, as before
    }
}

std::optional<corvane::NamedValues> Service::NamedSettingsIfSupported() {
    try {
        // NamedSettings has been through Ask already, so the older service shows up here as a
        // Failure with kNotSupported, no longer as a closed connection.
        return NamedSettings();
    } catch (const Failure& failure) {
        if (failure.code == kNotSupported) return std::nullopt;
        throw;
    }
}

void Service::SaveNamed(const corvane::NamedValues& values) {
    Ask([&](corvane::ControlClient& c) {
        c.SaveNamedSettings(values);
        return 0;
    }, Closed::OlderService);
}

std::vector<std::string> Service::NotifyTargets() {
    return Ask([](corvane::ControlClient& c) { return c.ListNotifyTargets(); }, Closed::OlderServiceNoPushTargets);
}

// The reason passed to Ask does two jobs: it picks the message for a closed connection, and it
// makes a refusal by the service a kBadValue Failure. The other push target and health calls share
// it.
void Service::AddNotifyTarget(const std::string& url) {
    Ask([&](corvane::ControlClient& c) {
        c.AddNotifyTarget(url);
        return 0;
    }, Closed::OlderServiceNoPushTargets);
}

// The number counts from 1, as notify list shows it, and is passed on without a shift.
void Service::RemoveNotifyTarget(int number) {
    Ask([&](corvane::ControlClient& c) {
        c.RemoveNotifyTarget(number);
        return 0;
    }, Closed::OlderServiceNoPushTargets);
}

void Service::SetHealthCheckURL(const std::string& url) {
    Ask([&](corvane::ControlClient& c) {
        c.SetHealthCheckURL(url);
        return 0;
    }, Closed::OlderServiceNoPushTargets);
}

// Without a number the empty optional is passed on as it is. A push that was not sent comes back
// in the outcome, not as an exception from here, so the caller has to look at its sent flag.
corvane::ControlClient::TestOutcome Service::TestNotifyTargets(std::optional<int> number) {
    return Ask([&](corvane::ControlClient& c) { return c.TestNotifyTargets(number); },
               Closed::OlderServiceNoPushTargets);
}

corvane::ControlClient::TestOutcome Service::TestHealthCheck() {
    return Ask([](corvane::ControlClient& c) { return c.TestHealthCheck(); }, Closed::OlderServiceNoPushTargets);
}

void Service::ReloadSettings() {
    // A copy, so that the longer wait applies to this command alone and the shared client keeps
    // its own time-out.
    corvane::ControlClientOptions options = options_;
    options.timeout = kCheckTime;  // a reload waits for the check that runs
    Ask(
        [&](corvane::ControlClient&) {
            // The client that Ask hands in is left unused. Running inside Ask still matters, as it
            // turns this client's exceptions into the same Failures.
            corvane::ControlClient(options).ReloadSettings();
            return 0;
        },
        Closed::NoReload);
}

// Waits on a client of its own, as ReloadSettings does. When kCheckTime runs out, Ask reports that
// the service does not answer; that says nothing about whether the check itself has ended.
corvane::CheckStatus Service::CheckNow() {
    corvane::ControlClientOptions options = options_;
    options.timeout = kCheckTime;
    return Ask([&](corvane::ControlClient&) { return corvane::ControlClient(options).CheckNow(); }, Closed::NoCheckNow);
}

std::optional<corvane::CheckStatus> Service::LastCheckIfSupported() {
    try {
        return Ask([](corvane::ControlClient& c) { return c.GetLastCheck(); }, Closed::NoCheckNow);
    } catch (const Failure& failure) {
        if (failure.code == kNotSupported) return std::nullopt;
        throw;
    }
}

corvane::NamedValues Service::DnsEntries() {
    return Ask([](corvane::ControlClient& c) { return c.GetDnsEntries(); }, Closed::OlderServiceDns);
}

void Service::DnsRequest(const corvane::NamedValues& request) {
    // A refused add or set is a bad value, as a refused setting is; a refused update or removal
    // is a failure of the command.
    const std::string* action = corvane::FindNamedValue(request, "Action");
    // A request without an Action gives a null pointer and counts as a failure of the command. The
    // words must match exactly: a refused "set" gives kBadValue, any other action kFailed.
    const bool values = action && (*action == "add" || *action == "set");
    Ask([&](corvane::ControlClient& c) {
        // Caught here, inside the command, because Ask knows only the reason and not the action:
        // its own handler would make every refused DNS request a kBadValue.
        try {
            c.SaveDnsEntry(request);
        } catch (const corvane::ControlSaveError& e) {
            throw Failure{values ? kBadValue : kFailed, e.what()};
        }
        return 0;
    }, Closed::OlderServiceDns);
}

std::vector<corvane::TCellularProvider> Service::Providers() {
    const StringList lines = Ask([](corvane::ControlClient& c) { return c.GetCellularProviders(); });
    // Parsing stands outside Ask, so a table that arrived but cannot be read is told apart from a
    // failed connection.
    try {
        return corvane::ParseCellularProviders(lines);
    } catch (const corvane::CorvaneError& e) {
        throw Failure{kFailed, std::string("the service's carrier table is not understood: ") + e.what()};
    }
}

// An outcome of Saved ends the call at once. Otherwise the settings are fetched again and compared
// with those sent, and returning without a Failure means that every compared value matched. A
// refusal that the service does report has already left Ask as a Failure.
void Service::Save(const TServiceSettings& settings) {
    const StringList request = corvane::BuildList(settings, SettingsList::SaveSettings);
    const auto outcome = Ask([&](corvane::ControlClient& c) { return c.SaveSettingsChecked(request); });
    if (outcome == corvane::SaveOutcome::Saved) return;
    const TServiceSettings stored = Settings();
    for (const SettingRow& row : corvane::kSettingsTable) {
        // Rows without a line in the save request were not sent, so a difference there would not
        // show that the save failed.
        if (!row.saveSettingsLine) continue;
        // Both sides are compared as the text of the same row. The first difference ends the
        // search, so with two values not stored only the earlier one in the table is named.
        if (corvane::SettingText(stored, row) != corvane::SettingText(settings, row))
            throw Failure{kFailed, "the service did not store " + std::string(row.name) +
                                       "; its log may say why ('journalctl -u CorvaneSvc')"};
    }
}

}  // namespace corvanectl
