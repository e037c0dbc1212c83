#pragma once
// The watch cycle: one check of the public address, and the actions on a change.
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/check_report.h"
#include "service/alerts.h"
#include "service/beside_jobs.h"
#include "service/check_runner.h"
#include "service/pending_change.h"
#include "service/service_context.h"

namespace corvane {

class PublicIPLookup;

// What a check calls out to. The service wires the real routines (DefaultWatchCycleSteps);
// tests put fakes in their place.
struct WatchCycleSteps {
    std::function<std::string()> lookupComputerName;
    std::function<std::string()> lookupLocalIPAddress;
    std::function<std::string()> lookupPublicIPAddress;
    std::function<bool()> watchPublicIPv6;  // unset: the IPv6 address is not watched
    std::function<std::string()> lookupPublicIPv6Address;
    // Optional: why the last lookup of the family (true: IPv6) had no answer.
    std::function<std::string(bool)> lookupFailure;
    // Every change goes out through each, in this order (service/alerts.h).
    AlertChannels channels;
    // The names of the channels that run beside the others instead (each on a thread of its
    // own, service/beside_jobs.h), so that a slow one holds up neither the history line nor the
    // next check.
    std::vector<std::string> besideChannels;
    // How long a check waits for what runs beside it, in all.
    std::chrono::milliseconds besideLimit = kBesideLimit;
    // Optional: run after every check, also one that ended with an error; never raises. What it
    // answers, when anything, runs beside the check's other actions (the health ping).
    std::function<std::function<void()>(ServiceContext&)> whenCheckEnded;
    std::function<void(const std::string&)> appendLogEntry;
    // Optional: whether the log's last line is the one appendLogEntry would write for data.
    std::function<bool(const std::string&)> logEndsWith;
    // Optional: after every check, changed or not, with what its lookups found (an empty
    // address is a lookup that failed) and whether IPv6 is watched. Runs beside the check, one
    // run at a time: while one still runs, a later check's is skipped.
    std::function<void(ServiceContext&, const std::string&, const std::string&, bool)> withCheckFindings;
};

// The host lookups, the lookup pages named in the hive (read at every check), the service's
// alert channels (their labels shown in context.metrics from the start) and the history log
// beside the program, formatted with context.regional.
WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup);

// "Public IP address A[, IPv6]; last check YYYY-MM-DD HH:MM:SS: <outcome>", on one line.
std::string CheckStatusText(const TServiceSettings& settings, CheckOutcome outcome, const std::tm& when);

// One check. An error from the registry write is not handled here: it ends the check and goes
// to the caller; so does an alert's error, once the change's other actions have run. A new
// address reaches the record only after the registry has taken it, so a refused write leaves
// the change to be seen again by the next check.
// The change is kept as pending in the hive before its address is stored, until its actions
// are done (service/pending_change.h).
// The IPv4 and IPv6 lookups are independent: either one failing hides no change of the other.
// A lookup without answer is counted in context.metrics; a change is stored with its time and
// told to the event log ("Public IP address changed from A to B").
// Returns what it found: a change (the IPv4 address's when it changed, else the IPv6
// address's), a failed lookup when nothing changed, else the address that stayed. The time and
// the trigger of the report are left for the caller.
// The actions beside the check go into `beside` when one is given (else into a batch of the
// check's own): the check waits for them up to the batch's deadline, not beyond.
CheckReport CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps,
                             BesideJobs::Batch* beside = nullptr);

// A check, then the metrics file, whenCheckEnded and the service manager's status, also when the
// check ended with an error (which goes on).
CheckReport CheckAndUpdateMetrics(ServiceContext& context, const WatchCycleSteps& steps);

// CheckAndUpdateMetrics with its report, timed and with its trigger; an error that ended it is
// kept in the run (and its message in the report) instead of going on.
CheckRun ReportedCheck(ServiceContext& context, const WatchCycleSteps& steps, CheckTrigger trigger);

// The change actions: each channel in turn, once for the change or once for each changed
// address (as the channel wants), then a log line "public,local" for each changed address, IPv4
// first. Those the change notes as done are skipped; each one that is sent or fails is noted
// done in the hive (a channel not configured is not), and the change is dropped from the hive
// at the end. A channel that fails, also with an error before anything went out, stops neither
// the other channels nor the log lines: the first such error goes on to the caller at the end
// (reported as today's check errors are), any later one is written to the event log as a
// check's error is. The channels named in steps.besideChannels run beside the others and the
// log lines, each noted done as it ends; the change waits for them up to besideLimit. One
// still running then goes on alone: it notes itself done, the last one ends the change, and its
// error goes to the event log.
void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps, PendingChange& change);

// At the start, before the first check: a change that a crash left pending is finished. Its
// addresses are stored as the check would have, the record gets the local address and the
// computer name of its check, and the actions it lacks run. Errors go to the caller.
void FinishPendingChange(ServiceContext& context, const WatchCycleSteps& steps);

}  // namespace corvane
