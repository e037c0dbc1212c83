/*
 * Carries out one check of the public addresses, from the lookups to the alerts, the DNS updates,
 * the metrics file and the status line. ReportedCheck turns errors into a report around
 * CheckAndUpdateMetrics, which does the closing work around CheckForIPChange, where the replies
 * are compared with the settings record. A changed address is noted as pending, stored and then
 * acted upon, and FinishPendingChange takes up such a note left by an earlier run. The steps built
 * by DefaultWatchCycleSteps share lookup objects and unlocked notes, so checks that use them must
 * run one at a time. Slower work runs in BesideJobs batches that have a deadline.
 */
#include "service/watch_cycle.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/program_paths.h"
#include "dns/dns_entry.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "platform/host_lookup.h"
#include "platform/service_manager.h"
#include "service/address_lookup.h"
#include "service/change_actions.h"
#include "service/dns_commands.h"
#include "service/health_checks.h"
#include "service/history_log.h"
#include "service/lookup_settings.h"
#include "service/metrics_file.h"
#include "service/public_ip_lookup.h"
#include "service/push_targets.h"
#include "service/source_lookup.h"

namespace corvane {

namespace {

// Both hive writes come before the record is changed: if one throws, the record still has the old
// addresses, and a later check with the same replies finds the change again.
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
    // Indexed by the outcome's number, so the texts must stand in the order of the CheckOutcome
    // enumerators, and a new outcome needs its text here.
    static constexpr const char* kOutcomes[] = {"address unchanged", "address changed", "lookup gave no answer",
                                                "check failed"};
    std::string addresses = settings.PublicIPAddress.empty() ? std::string("none yet") : settings.PublicIPAddress;
    // An IPv6 address held from earlier is left out while IPv6 is not watched.
    if (settings.WatchPublicIPv6 && !settings.PublicIPv6Address.empty()) addresses += ", " + settings.PublicIPv6Address;
    char stamp[32];
    // The stamp takes 19 characters and a NUL for a four-digit year, well within the 32.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &when);
    return "Public IP address " + addresses + "; last check " + stamp + ": " +
           kOutcomes[static_cast<int>(outcome)];
}

// The lambdas hold the shared objects by shared_ptr, so these live as long as any copy of the
// steps. The context is held by reference and must outlive the steps and the jobs they start.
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
    // Called once per lookup. Two failed families give "first reason; second reason"; a family
    // that answered adds nothing.
    const auto note = [outcome](const std::string& failure, const std::string& reply) {
        outcome->looked = true;
        if (reply.empty()) outcome->failures += (outcome->failures.empty() ? "" : "; ") + failure;
    };
    // With address sources set, their quorum answers in place of the pages.
    auto sources4 = std::make_shared<SourceLookup>(AddressFamily::IPv4, context.metrics, context.stopping.get_token(),
                                                   [&context] { return context.hive->EnumKeys(dns::kDnsKey); });
    // No entry names are passed, since only the IPv4 lookup judges reachability and warns about
    // entries.
    auto sources6 = std::make_shared<SourceLookup>(AddressFamily::IPv6, context.metrics, context.stopping.get_token());
    // Which of the two answered each family's last lookup, for its failure's reason.
    auto bySourcesLast = std::make_shared<std::array<bool, 2>>();
    // The lookup settings are read from the hive each time, so a changed list of sources or pages
    // counts from the next lookup. The bool serves as the index into bySourcesLast: 0 for IPv4, 1
    // for IPv6.
    const auto lookUp = [&context, note, bySourcesLast](AddressLookup& pages, SourceLookup& sources, bool ipv6) {
        const LookupSettings settings = ReadLookupSettings(*context.hive);
        const bool bySources = !settings.sources.empty();
        (*bySourcesLast)[ipv6] = bySources;
        // Passes an empty verdict, so that one noted while sources were set does not stand once
        // the pages answer again.
        if (!bySources && !ipv6) context.metrics.NoteReachability({});  // judged only by the sources
        // The last argument of the page lookup is true for IPv6 whatever the settings say; for
        // IPv4 it follows settings.strict.
        std::string reply = bySources ? sources.Lookup(settings)
                                      : pages.Lookup(ipv6 ? settings.ipv6Pages : settings.pages, ipv6 || settings.strict);
        note(bySources ? sources.LastFailure() : pages.LastFailure(), reply);
        return reply;
    };
    WatchCycleSteps steps;
    steps.lookupComputerName = [] { return LookupComputerName(); };
    steps.lookupLocalIPAddress = [] { return LookupLocalIPAddress(); };
    steps.lookupPublicIPAddress = [lookUp, ipv4, sources4] { return lookUp(*ipv4, *sources4, false); };
    steps.watchPublicIPv6 = [&context] { return ReadLookupSettings(*context.hive).watchIPv6; };
    steps.lookupPublicIPv6Address = [lookUp, ipv6, sources6] { return lookUp(*ipv6, *sources6, true); };
    steps.lookupFailure = [ipv4, ipv6, sources4, sources6, bySourcesLast](bool forIPv6) {
        // Asks whichever side did this family's last lookup, as the other may still hold the
        // reason of an older one. Before any lookup the flags are false, which means the pages.
        if ((*bySourcesLast)[forIPv6]) return (forIPv6 ? sources6 : sources4)->LastFailure();
        return (forIPv6 ? ipv6 : ipv4)->LastFailure();
    };
    steps.channels = ServiceAlertChannels(context);
    for (const auto& channel : steps.channels)
        for (const std::string& label : channel->MetricsLabels()) context.metrics.ShowAlertLabel(label);
    steps.besideChannels = {"webhook", "push"};
    // Runs at the end of the check and returns the ping as a job for later. The notes are taken
    // and reset here, not in the job: otherwise the reasons of one check would run on into the
    // next, and a check that failed early would still count as having looked. The job holds the
    // shared notes to keep the pinger alive.
    steps.whenCheckEnded = [outcome](ServiceContext& c) -> std::function<void()> {
        // A check that ended before its lookup has no address to report: it is no good check.
        const bool good = outcome->looked && outcome->failures.empty();
        std::string reasons = outcome->looked ? outcome->failures : "the check ended before the lookup";
        outcome->looked = false;
        outcome->failures.clear();
        return [outcome, &c, good, reasons = std::move(reasons)] { outcome->pinger.Ping(c, good, reasons); };
    };
    steps.appendLogEntry = [&context](const std::string& data) { AppendLogEntry(data, context.regional); };
    steps.logEndsWith = [](const std::string& data) { return LogEndsWithEntry(LogFilePath(), data); };
    steps.withCheckFindings = &UpdateDnsEntries;
    return steps;
}

namespace {

// With no reason at hand, a failed IPv6 lookup reads "IPv6: no answer from the lookup page"; IPv4
// has the same text without the prefix.
std::string LookupFailure(const WatchCycleSteps& steps, bool ipv6) {
    std::string reason = steps.lookupFailure ? steps.lookupFailure(ipv6) : std::string();
    if (reason.empty()) reason = "no answer from the lookup page";
    return ipv6 ? "IPv6: " + reason : reason;
}

}  // namespace

namespace {
// A fixed point in time, not a duration. A check takes it before its lookups, so their time counts
// too: with a limit of 60 seconds and 10 spent on lookups, 50 remain for the actions.
std::chrono::steady_clock::time_point BesideDeadline(const WatchCycleSteps& steps) {
    return std::chrono::steady_clock::now() + steps.besideLimit;
}
}  // namespace

CheckReport CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps, BesideJobs::Batch* beside) {
    std::optional<BesideJobs::Batch> own;
    // Without a batch from the caller the check makes its own, in the optional so that it lasts
    // until the function returns. Jobs put in the caller's batch are left for the caller to wait
    // for.
    BesideJobs::Batch& batch = beside ? *beside : own.emplace(context.beside, BesideDeadline(steps));
    SettingsRecord& settings = context.settings;
    settings.Set(&TServiceSettings::ComputerName, steps.lookupComputerName());
    settings.Set(&TServiceSettings::LocalIPAddress, steps.lookupLocalIPAddress());
    const std::string reply = steps.lookupPublicIPAddress();
    const bool watchIPv6 = steps.watchPublicIPv6 && steps.watchPublicIPv6();
    // Kept in the record because the status line and the GetPublicIPv6 reply decide by it whether
    // to show the IPv6 address.
    settings.Set(&TServiceSettings::WatchPublicIPv6, watchIPv6);
    const std::string reply6 = watchIPv6 ? steps.lookupPublicIPv6Address() : std::string();
    if (reply.empty()) context.metrics.CountLookupFailure();
    if (watchIPv6 && reply6.empty()) context.metrics.CountLookupFailure();

    // An empty reply is no answer. Otherwise byte for byte: a different letter case or a
    // trailing line break is a change.
    PendingChange change;
    change.previousIPv4 = settings.Get(&TServiceSettings::PublicIPAddress);
    change.previousIPv6 = settings.Get(&TServiceSettings::PublicIPv6Address);
    // With no address held yet, the first reply counts as a change, and the journal then gives
    // "(none)" as the previous one.
    change.ipv4 = !reply.empty() && reply != change.previousIPv4;
    change.ipv6 = !reply6.empty() && reply6 != change.previousIPv6;
    const auto tellFindings = [&] {
        if (!steps.withCheckFindings) return;
        // The replies are captured by value: in the caller's batch the job may still run after
        // this function has returned and its locals are gone.
        batch.Start([&context, after = steps.withCheckFindings, reply, reply6, watchIPv6] {
            after(context, reply, reply6, watchIPv6);
        }, "after every check");
    };
    CheckReport found;
    if (!change.ipv4 && !change.ipv6) {
        // The findings are passed on even without a change, and the replies in them may be empty.
        tellFindings();
        found.address = reply;
        if (reply.empty()) found.reason = LookupFailure(steps, false);
        if (watchIPv6 && reply6.empty()) {
            found.reason += (found.reason.empty() ? "" : "; ") + LookupFailure(steps, true);
        }
        // One failed family is enough for LookupFailed: if IPv4 is unchanged and IPv6 gives no
        // answer, the report has the IPv4 address and a reason that starts with "IPv6: ".
        found.outcome = found.reason.empty() ? CheckOutcome::Unchanged : CheckOutcome::LookupFailed;
        return found;
    }
    if (change.ipv4) change.publicIPAddress = reply;
    if (change.ipv6) change.publicIPv6Address = reply6;
    change.localIPAddress = settings.Get(&TServiceSettings::LocalIPAddress);
    change.computerName = settings.Get(&TServiceSettings::ComputerName);

    // Noted before the address is stored: once it is, no later check sees this change again.
    BeginChange();
    // If the run ends after this line with the actions not completed, the note in the hive is what
    // FinishPendingChange loads.
    SavePendingChange(*context.hive, change);
    StoreChangedAddresses(context, change);
    if (change.ipv4) ReportChange("IP", change.previousIPv4, reply);
    if (change.ipv6) ReportChange("IPv6", change.previousIPv6, reply6);
    // The change waits for its own actions; the DNS updates run beside them under the same deadline.
    BesideJobs::Batch changeBatch(context.beside, batch.Deadline());
    const auto endChange = StartChangeActions(context, steps, change, changeBatch);
    tellFindings();
    // What Wait returns goes to the function that StartChangeActions gave back, so the change is
    // ended only after its batch has been waited for.
    endChange(changeBatch.Wait());
    found.outcome = CheckOutcome::Changed;
    // When both families changed, the report names the IPv4 addresses only.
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
    // Stored again because the earlier run may have ended between the note and the store. The time
    // of change written with the addresses is therefore that of this call, not of the first
    // attempt.
    StoreChangedAddresses(context, *change);
    // The record gets the local address and computer name noted with the change; the next check
    // looks both up afresh.
    context.settings.Set(&TServiceSettings::LocalIPAddress, change->localIPAddress);
    context.settings.Set(&TServiceSettings::ComputerName, change->computerName);
    HandleIPAddressChange(context, steps, *change);
}

CheckReport CheckAndUpdateMetrics(ServiceContext& context, const WatchCycleSteps& steps) {
    CheckReport found;
    found.outcome = CheckOutcome::Failed;  // until the check ends without an error
    BesideJobs::Batch beside(context.beside, BesideDeadline(steps));
    // Runs after a good and a failed check alike. The ping must be started before the Wait to be
    // covered by it, and the metrics file comes after the Wait, so that it can include what the
    // finished jobs counted. found is captured by reference: if the check threw, the assignment
    // never took place and the status line says "check failed".
    const auto afterwards = [&] {
        if (steps.whenCheckEnded) {
            if (auto ping = steps.whenCheckEnded(context)) beside.Start(std::move(ping), "after check");
        }
        beside.Wait();
        UpdateMetricsFile(context);
        ReportCheckStatus(context.settings.Snapshot(), found.outcome);
    };
    try {
        found = CheckForIPChange(context, steps, &beside);
    } catch (...) {
        afterwards();
        throw;
    }
    afterwards();
    return found;
}

CheckRun ReportedCheck(ServiceContext& context, const WatchCycleSteps& steps, CheckTrigger trigger) {
    // Taken before the check, so the report carries the time it began, however long the lookups
    // and actions took.
    const std::time_t when = std::time(nullptr);
    CheckRun run;
    try {
        run.report = CheckAndUpdateMetrics(context, steps);
    } catch (...) {
        // An error of the check goes into the result instead of to the caller, who has to look at
        // run.error; the report then has the Failed outcome and the error's text as its reason.
        run.error = std::current_exception();
        run.report.outcome = CheckOutcome::Failed;
        run.report.reason = ErrorMessage(run.error);
    }
    run.report.when = when;
    run.report.trigger = trigger;
    return run;
}

// The path for a change taken up from an earlier run: no lookup comes before it, so its batch has
// the whole besideLimit from now.
void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps, PendingChange& change) {
    BesideJobs::Batch batch(context.beside, BesideDeadline(steps));
    const auto endChange = StartChangeActions(context, steps, change, batch);
    endChange(batch.Wait());
}

}  // namespace corvane
