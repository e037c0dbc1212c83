#include "core/check_report.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/errors.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

// These words go over the wire, so changing one breaks a client and a service that are not updated
// together.
constexpr std::array kTriggerWords{std::pair{CheckTrigger::Start, std::string_view("start")},
                                   std::pair{CheckTrigger::Timer, std::string_view("timer")},
                                   std::pair{CheckTrigger::Network, std::string_view("network")},
                                   std::pair{CheckTrigger::CheckNow, std::string_view("check-now")},
                                   std::pair{CheckTrigger::Reload, std::string_view("reload")}};
constexpr std::array kOutcomeWords{std::pair{CheckOutcome::Unchanged, std::string_view("unchanged")},
                                   std::pair{CheckOutcome::Changed, std::string_view("changed")},
                                   std::pair{CheckOutcome::LookupFailed, std::string_view("lookup-failed")},
                                   std::pair{CheckOutcome::Failed, std::string_view("failed")}};
// Leaves out the count line itself, so a whole list has 8 lines.
constexpr int kValueLines = 7;

// A value missing from the table gives an empty word, which ValueOf refuses on the other side; a
// new enumerator therefore needs an entry in its table.
template <class Words, class Value>
std::string WordOf(const Words& words, Value value) {
    for (const auto& [v, word] : words)
        if (v == value) return std::string(word);
    return {};
}

template <class Value, class Words>
Value ValueOf(const Words& words, const std::string& word) {
    for (const auto& [v, w] : words)
        if (w == word) return v;
    throw ControlMalformedError("The service's report of a check is not understood: '" + word + "'");
}

// An empty line means no time, while a half-read number such as "12x" throws: from_chars must stop
// exactly at the end of the text.
std::optional<std::time_t> ReadTime(const std::string& text) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw ControlMalformedError("The service's report of a check is not understood: '" + text + "'");
    return static_cast<std::time_t>(value);
}

// strftime returns the length written, or 0 if the text does not fit, which gives an empty string;
// the longest format used here needs 16 of the 64 characters.
std::string FormatTime(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    std::array<char, 64> text{};
    return std::string(text.data(), std::strftime(text.data(), text.size(), format, &local));
}

}  // namespace

StringList CheckStatusList(const CheckStatus& status) {
    StringList lines(kValueLines + 1);
    lines[0] = std::to_string(kValueLines);
    if (const auto& last = status.last) {
        lines[1] = std::to_string(static_cast<long long>(last->when));
        lines[2] = WordOf(kTriggerWords, last->trigger);
        lines[3] = WordOf(kOutcomeWords, last->outcome);
        lines[4] = OneLine(last->previous);
        lines[5] = OneLine(last->address);
        lines[6] = OneLine(last->reason);
    }
    if (status.nextTimerCheck) lines[7] = std::to_string(static_cast<long long>(*status.nextTimerCheck));
    if (!status.reachability.empty()) {
        lines[0] = std::to_string(kValueLines + 1);
        lines.push_back(OneLine(status.reachability));
    }
    return lines;
}

CheckStatus ReadCheckStatusList(const StringList& list) {
    if (list.size() < kValueLines + 1)
        throw ControlMalformedError("The service's report of a check is not understood: " +
                                    std::to_string(list.size()) + " lines");
    CheckStatus status;
    if (const auto when = ReadTime(list[1])) {
        CheckReport report;
        report.when = *when;
        report.trigger = ValueOf<CheckTrigger>(kTriggerWords, list[2]);
        report.outcome = ValueOf<CheckOutcome>(kOutcomeWords, list[3]);
        report.previous = list[4];
        report.address = list[5];
        report.reason = list[6];
        status.last = std::move(report);
    }
    status.nextTimerCheck = ReadTime(list[7]);
    if (list.size() > kValueLines + 1) status.reachability = list[kValueLines + 1];
    return status;
}

std::string DescribeCheck(const CheckReport& report) {
    switch (report.outcome) {
        case CheckOutcome::Unchanged: return "no change";
        case CheckOutcome::Changed:
            if (report.previous.empty()) return "changed to " + report.address;
            return "changed from " + report.previous + " to " + report.address;
        case CheckOutcome::LookupFailed: return "lookup failed: " + report.reason;
        case CheckOutcome::Failed: return "failed: " + report.reason;
    }
    return {};
}

// Compares calendar days in local time, not hours passed: a check at 23:50 seen at 00:10 is shown
// with its date, although only 20 minutes lie between.
std::string CheckTimeText(std::time_t when, std::time_t now) {
    if (FormatTime(when, "%Y-%m-%d") == FormatTime(now, "%Y-%m-%d")) return FormatTime(when, "%H:%M");
    return FormatTime(when, "%Y-%m-%d %H:%M");
}

std::string LastCheckLine(const CheckReport& report, std::time_t now) {
    return "Last check: " + CheckTimeText(report.when, now) + ", " + DescribeCheck(report);
}

std::string NextCheckLine(std::time_t when, std::time_t now) { return "Next check: " + CheckTimeText(when, now); }

}  // namespace corvane
