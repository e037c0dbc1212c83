#pragma once
// What a check of the public address found, as the service reports it to its clients: the
// reply of CheckNow and GetLastCheck, and the texts the clients show of it.
//
// The reply is a counted list of 8 lines:
//   0 "7"
//   1 when the check started, in seconds since 1970 (UTC); empty: no check has run yet
//   2 what started it: start, timer, network, check-now or reload
//   3 what it found: unchanged, changed, lookup-failed or failed
//   4 changed: the address before
//   5 the address found (changed: the new one)
//   6 lookup-failed, failed: why
//   7 when the timer's next check is due, in seconds since 1970; empty when unknown
//   8 (only while the address sources judge it) the reachability verdict: direct, nat,
//     double-nat, cgnat or unknown; the count on line 0 is then 8
// A reader takes the lines it knows, so later versions may add lines after these.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_rules.h"

namespace corvane {

enum class CheckTrigger { Start, Timer, Network, CheckNow, Reload };
enum class CheckOutcome { Unchanged, Changed, LookupFailed, Failed };

struct CheckReport {
    std::time_t when = 0;
    CheckTrigger trigger = CheckTrigger::Timer;
    CheckOutcome outcome = CheckOutcome::Unchanged;
    std::string previous;
    std::string address;
    std::string reason;
};

struct CheckStatus {
    std::optional<CheckReport> last;
    std::optional<std::time_t> nextTimerCheck;
    std::string reachability;  // empty: not judged
};

StringList CheckStatusList(const CheckStatus& status);
// Throws ControlMalformedError for a list too short or with words it does not know.
CheckStatus ReadCheckStatusList(const StringList& list);

// "no change", "changed from A to B", "lookup failed: <reason>", "failed: <reason>".
std::string DescribeCheck(const CheckReport& report);
// A time of day as "14:02" when it is on the day of `now`, else "2026-12-16 14:02"; local time.
std::string CheckTimeText(std::time_t when, std::time_t now);
// "Last check: 14:02, no change"
std::string LastCheckLine(const CheckReport& report, std::time_t now);
// "Next check: 14:30"
std::string NextCheckLine(std::time_t when, std::time_t now);

}  // namespace corvane
