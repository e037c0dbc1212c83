/*
 * Builds the texts of the journal entries for the service's start and stop. StartedEntry puts one
 * line together from the lookup and check settings, with helpers that reduce pages and sources to
 * a loggable form and word the interval; nothing is written here, the caller logs the result.
 */
#include "service/service_journal.h"

#include "platform/systemd_unit.h"
#include "service/address_lookup.h"
#include "sources/address_source.h"
#include "sources/source_url.h"

namespace corvane {

namespace {

std::string Program() { return std::string(kServiceDisplayName) + " " + CORVANE_VERSION; }

std::string Pages(const std::vector<std::string>& pages) {
    std::string text;
    for (const auto& page : pages) text += (text.empty() ? "" : " ") + PageForLog(page);
    return text;
}

// Uses the largest unit that divides the interval without a rest, so no digit is lost: 1800000 ms
// gives "30 minutes", 60000 "1 minute", 90000 "90 seconds" and 1500 "1500 ms".
std::string Every(std::chrono::milliseconds interval) {
    using namespace std::chrono;
    const auto count = [](auto n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (interval % minutes(1) == milliseconds(0)) return count(duration_cast<minutes>(interval).count(), "minute");
    if (interval % seconds(1) == milliseconds(0)) return count(duration_cast<seconds>(interval).count(), "second");
    return std::to_string(interval.count()) + " ms";
}

// Each source by scheme and host; one that cannot be read is said to be so, never repeated.
std::string Sources(const std::vector<std::string>& sources) {
    std::string text;
    for (const auto& source : sources) {
        std::string shown;
        try {
            // Caught per source, so one bad entry does not cost the others their place in the
            // line.
            shown = SourceForLog(ParseSourceUrl(source));
        } catch (const std::exception&) {
            shown = "(an unreadable source)";
        }
        text += (text.empty() ? "" : " ") + shown;
    }
    return text;
}

}  // namespace

std::string StartedEntry(const LookupSettings& lookup, const CheckSettings& checks) {
    std::string text = Program() + " started: ";
    // Configured sources take the place of the lookup pages, so only one of the two is named.
    if (lookup.sources.empty()) {
        text += "lookup pages " + Pages(lookup.pages);
        if (lookup.watchIPv6) text += "; IPv6 pages " + Pages(lookup.ipv6Pages);
    } else {
        text += "address sources " + Sources(lookup.sources) + " (quorum " + std::to_string(lookup.quorum) + ")";
        if (lookup.watchIPv6) text += "; IPv6 watched";
    }
    text += "; checks every " + Every(checks.interval);
    text += std::string("; network checks ") + (checks.onNetworkChange ? "on" : "off");
    return text;
}

std::string StoppedEntry() { return Program() + " stopped"; }

}  // namespace corvane
