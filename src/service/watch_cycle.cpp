#include "service/watch_cycle.h"

#include <ctime>
#include <functional>
#include <memory>

#include "core/errors.h"
#include "core/program_paths.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "platform/host_lookup.h"
#include "platform/service_manager.h"
#include "service/address_lookup.h"
#include "service/dns_commands.h"
#include "service/health_checks.h"
#include "service/history_log.h"
#include "service/lookup_settings.h"
#include "service/metrics_file.h"
#include "service/public_ip_lookup.h"
#include "service/push_targets.h"

namespace corvane {

namespace {

// The progress and the end of a change are noted as they happen. A hive that refuses the note
// (another process holds it) costs at most a repeated action after a crash, so the actions go on.
void NoteProgress(ServiceContext& context, const PendingChange* change) {
    try {
        if (change) {
            SavePendingChange(*context.hive, *change);
        } else {
            ClearPendingChange(*context.hive);
        }
    } catch (const std::exception& e) {
        WriteEventLog(kServiceName, EventType::Warning,
                      std::string("The progress of an address change could not be noted: ") + e.what());
    }
}

void StoreChangedAddresses(ServiceContext& context, const PendingChange& change) {
    if (change.ipv4) WriteSettingValue(context.Storage(), kPublicIPAddressValue, change.publicIPAddress);
    if (change.ipv6) WriteSettingValue(context.Storage(), kPublicIPv6AddressValue, change.publicIPv6Address);
    if (change.ipv4) context.settings.Set(&TServiceSettings::PublicIPAddress, change.publicIPAddress);
    if (change.ipv6) context.settings.Set(&TServiceSettings::PublicIPv6Address, change.publicIPv6Address);
    // The time of the change, kept for the fleet metrics across restarts.
    const std::string now = std::to_string(std::time(nullptr));
    if (change.ipv4) WriteSettingValue(context.Storage(), kPublicIPChangeTimeValue, now);
    if (change.ipv6) WriteSettingValue(context.Storage(), kPublicIPv6ChangeTimeValue, now);
}

// The journal tells every change at the information level; an address is no secret.
void ReportChange(std::string_view family, const std::string& previous, const std::string& current) {
    WriteEventLog(kServiceName, EventType::Information,
                  "Public " + std::string(family) + " address changed from " +
                      (previous.empty() ? std::string("(none)") : previous) + " to " + current);
}

// The service manager's status line (systemctl status): the addresses and the last check.
void ReportCheckStatus(const TServiceSettings& settings, CheckOutcome outcome) {
    ReportStatus(CheckStatusText(settings, outcome, LocalTimeNow()));
}

}  // namespace

std::string CheckStatusText(const TServiceSettings& settings, CheckOutcome outcome, const std::tm& when) {
    static constexpr const char* kOutcomes[] = {"address unchanged", "address changed", "lookup gave no answer",
                                                "check failed"};
    std::string addresses = settings.PublicIPAddress.empty() ? std::string("none yet") : settings.PublicIPAddress;
    if (settings.WatchPublicIPv6 && !settings.PublicIPv6Address.empty()) addresses += ", " + settings.PublicIPv6Address;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &when);
    return "Public IP address " + addresses + "; last check " + stamp + ": " +
           kOutcomes[static_cast<int>(outcome)];
}

WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup) {
    // Each family keeps its own memory of what it has reported.
    auto ipv4 = std::make_shared<AddressLookup>(lookup, AddressFamily::IPv4);
    auto ipv6 = std::make_shared<AddressLookup>(lookup, AddressFamily::IPv6);
    // What this check's lookups found, for the ping after it: the reasons of each that failed.
    struct LookupNotes {
        bool looked = false;
        std::string failures;
        HealthPinger pinger;
    };
    auto outcome = std::make_shared<LookupNotes>();
    const auto note = [outcome](const AddressLookup& family, const std::string& reply) {
        outcome->looked = true;
        if (reply.empty()) outcome->failures += (outcome->failures.empty() ? "" : "; ") + family.LastFailure();
    };
    WatchCycleSteps steps;
    steps.lookupComputerName = [] { return LookupComputerName(); };
    steps.lookupLocalIPAddress = [] { return LookupLocalIPAddress(); };
    steps.lookupPublicIPAddress = [&context, ipv4, note] {
        const LookupSettings settings = ReadLookupSettings(*context.hive);
        std::string reply = ipv4->Lookup(settings.pages, settings.strict);
        note(*ipv4, reply);
        return reply;
    };
    steps.watchPublicIPv6 = [&context] { return ReadLookupSettings(*context.hive).watchIPv6; };
    steps.lookupPublicIPv6Address = [&context, ipv6, note] {
        std::string reply = ipv6->Lookup(ReadLookupSettings(*context.hive).ipv6Pages, true);
        note(*ipv6, reply);
        return reply;
    };
    steps.lookupFailure = [ipv4, ipv6](bool forIPv6) { return (forIPv6 ? ipv6 : ipv4)->LastFailure(); };
    steps.channels = ServiceAlertChannels(context);
    for (const auto& channel : steps.channels)
        for (const std::string& label : channel->MetricsLabels()) context.metrics.ShowAlertLabel(label);
    steps.whenCheckEnded = [outcome](ServiceContext& c) {
        // A check that ended before its lookup has no address to report: it is no good check.
        const bool good = outcome->looked && outcome->failures.empty();
        outcome->pinger.Ping(c, good, outcome->looked ? outcome->failures : "the check ended before the lookup");
        outcome->looked = false;
        outcome->failures.clear();
    };
    steps.appendLogEntry = [&context](const std::string& data) { AppendLogEntry(data, context.regional); };
    steps.logEndsWith = [](const std::string& data) { return LogEndsWithEntry(LogFilePath(), data); };
    steps.withCheckFindings = &UpdateDnsEntries;
    return steps;
}

namespace {

std::string LookupFailure(const WatchCycleSteps& steps, bool ipv6) {
    std::string reason = steps.lookupFailure ? steps.lookupFailure(ipv6) : std::string();
    if (reason.empty()) reason = "no answer from the lookup page";
    return ipv6 ? "IPv6: " + reason : reason;
}

}  // namespace

CheckReport CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps) {
    SettingsRecord& settings = context.settings;
    settings.Set(&TServiceSettings::ComputerName, steps.lookupComputerName());
    settings.Set(&TServiceSettings::LocalIPAddress, steps.lookupLocalIPAddress());
    const std::string reply = steps.lookupPublicIPAddress();
    const bool watchIPv6 = steps.watchPublicIPv6 && steps.watchPublicIPv6();
    settings.Set(&TServiceSettings::WatchPublicIPv6, watchIPv6);
    const std::string reply6 = watchIPv6 ? steps.lookupPublicIPv6Address() : std::string();
    if (reply.empty()) context.metrics.CountLookupFailure();
    if (watchIPv6 && reply6.empty()) context.metrics.CountLookupFailure();

    // An empty reply is no answer. Otherwise byte for byte: a different letter case or a
    // trailing line break is a change.
    PendingChange change;
    change.previousIPv4 = settings.Get(&TServiceSettings::PublicIPAddress);
    change.previousIPv6 = settings.Get(&TServiceSettings::PublicIPv6Address);
    change.ipv4 = !reply.empty() && reply != change.previousIPv4;
    change.ipv6 = !reply6.empty() && reply6 != change.previousIPv6;
    const auto tellFindings = [&] {
        if (steps.withCheckFindings) steps.withCheckFindings(context, reply, reply6, watchIPv6);
    };
    CheckReport found;
    if (!change.ipv4 && !change.ipv6) {
        tellFindings();
        found.address = reply;
        if (reply.empty()) found.reason = LookupFailure(steps, false);
        if (watchIPv6 && reply6.empty()) {
            found.reason += (found.reason.empty() ? "" : "; ") + LookupFailure(steps, true);
        }
        found.outcome = found.reason.empty() ? CheckOutcome::Unchanged : CheckOutcome::LookupFailed;
        return found;
    }
    if (change.ipv4) change.publicIPAddress = reply;
    if (change.ipv6) change.publicIPv6Address = reply6;
    change.localIPAddress = settings.Get(&TServiceSettings::LocalIPAddress);
    change.computerName = settings.Get(&TServiceSettings::ComputerName);

    // Noted before the address is stored: once it is, no later check sees this change again.
    SavePendingChange(*context.hive, change);
    StoreChangedAddresses(context, change);
    if (change.ipv4) ReportChange("IP", change.previousIPv4, reply);
    if (change.ipv6) ReportChange("IPv6", change.previousIPv6, reply6);
    HandleIPAddressChange(context, steps, change);
    tellFindings();
    found.outcome = CheckOutcome::Changed;
    found.previous = change.ipv4 ? change.previousIPv4 : change.previousIPv6;
    found.address = change.ipv4 ? reply : reply6;
    return found;
}

void FinishPendingChange(ServiceContext& context, const WatchCycleSteps& steps) {
    std::optional<PendingChange> change = LoadPendingChange(*context.hive);
    if (!change) return;
    WriteEventLog(kServiceName, EventType::Information,
                  "Finishing the alerts and the history line of an address change that the previous run did not "
                  "complete");
    StoreChangedAddresses(context, *change);
    context.settings.Set(&TServiceSettings::LocalIPAddress, change->localIPAddress);
    context.settings.Set(&TServiceSettings::ComputerName, change->computerName);
    HandleIPAddressChange(context, steps, *change);
}

CheckReport CheckAndUpdateMetrics(ServiceContext& context, const WatchCycleSteps& steps) {
    CheckReport found;
    found.outcome = CheckOutcome::Failed;  // until the check ends without an error
    const auto afterwards = [&] {
        UpdateMetricsFile(context);
        if (steps.whenCheckEnded) steps.whenCheckEnded(context);
        ReportCheckStatus(context.settings.Snapshot(), found.outcome);
    };
    try {
        found = CheckForIPChange(context, steps);
    } catch (...) {
        afterwards();
        throw;
    }
    afterwards();
    return found;
}

CheckRun ReportedCheck(ServiceContext& context, const WatchCycleSteps& steps, CheckTrigger trigger) {
    const std::time_t when = std::time(nullptr);
    CheckRun run;
    try {
        run.report = CheckAndUpdateMetrics(context, steps);
    } catch (...) {
        run.error = std::current_exception();
        run.report.outcome = CheckOutcome::Failed;
        run.report.reason = ErrorMessage(run.error);
    }
    run.report.when = when;
    run.report.trigger = trigger;
    return run;
}

void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps, PendingChange& change) {
    const SettingsRecord& settings = context.settings;
    // Runs an action the change still lacks, then notes it done: a crash repeats at most the
    // one in flight. An action that answers false was not for this change and is not noted.
    const auto run = [&](const std::string& action, const std::function<bool()>& act) {
        if (change.Done(action) || !act()) return;
        change.done.push_back(action);
        NoteProgress(context, &change);
    };
    std::exception_ptr firstError;
    const auto send = [&](MessageChannel& channel, const std::string& address, const std::string& previous,
                          bool wholeChange) {
        const ChannelResult result = channel.Send(ChangeMessage(context, address, previous, wholeChange));
        if (result.error && !firstError) {
            firstError = result.error;
        } else if (result.error) {
            LogCheckError(result.error);
        }
        return result.outcome != ChannelResult::Outcome::NotConfigured;
    };
    for (const auto& channel : steps.channels) {
        const std::string name(channel->Name());
        if (!channel->PerAddress()) {
            run(name, [&] {
                return send(*channel, settings.Get(&TServiceSettings::PublicIPAddress), change.previousIPv4, true);
            });
            continue;
        }
        if (change.ipv4)
            run(name + " IPv4", [&] { return send(*channel, change.publicIPAddress, change.previousIPv4, false); });
        if (change.ipv6)
            run(name + " IPv6", [&] { return send(*channel, change.publicIPv6Address, change.previousIPv6, false); });
    }
    const std::string local = "," + settings.Get(&TServiceSettings::LocalIPAddress);
    // A line written just before a crash is not written again.
    const auto logLine = [&](const std::string& data) {
        if (!(change.resumed && steps.logEndsWith && steps.logEndsWith(data))) steps.appendLogEntry(data);
        return true;
    };
    if (change.ipv4) run("history IPv4", [&] { return logLine(change.publicIPAddress + local); });
    if (change.ipv6) run("history IPv6", [&] { return logLine(change.publicIPv6Address + local); });
    NoteProgress(context, nullptr);
    if (firstError) std::rethrow_exception(firstError);
}

}  // namespace corvane
