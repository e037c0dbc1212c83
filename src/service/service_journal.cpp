#include "service/service_journal.h"

#include "platform/systemd_unit.h"
#include "service/address_lookup.h"

namespace corvane {

namespace {

std::string Program() { return std::string(kServiceDisplayName) + " " + CORVANE_VERSION; }

std::string Pages(const std::vector<std::string>& pages) {
    std::string text;
    for (const auto& page : pages) text += (text.empty() ? "" : " ") + PageForLog(page);
    return text;
}

std::string Every(std::chrono::milliseconds interval) {
    using namespace std::chrono;
    const auto count = [](auto n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (interval % minutes(1) == milliseconds(0)) return count(duration_cast<minutes>(interval).count(), "minute");
    if (interval % seconds(1) == milliseconds(0)) return count(duration_cast<seconds>(interval).count(), "second");
    return std::to_string(interval.count()) + " ms";
}

}  // namespace

std::string StartedEntry(const LookupSettings& lookup, const CheckSettings& checks) {
    std::string text = Program() + " started: lookup pages " + Pages(lookup.pages);
    if (lookup.watchIPv6) text += "; IPv6 pages " + Pages(lookup.ipv6Pages);
    text += "; checks every " + Every(checks.interval);
    text += std::string("; network checks ") + (checks.onNetworkChange ? "on" : "off");
    return text;
}

std::string StoppedEntry() { return Program() + " stopped"; }

}  // namespace corvane
