#pragma once
// The public address from the address sources (PublicIPSources) by quorum, in place of the
// lookup pages, and the reachability verdict that comes with it.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "service/lookup_settings.h"
#include "sources/quorum.h"
#include "core/reachability.h"

namespace corvane {

class FleetMetrics;

class SourceLookup {
public:
    using EntryNames = std::function<std::vector<std::string>()>;
    static constexpr std::chrono::hours kEntryWarningEvery{24};

    // entries: the names of the DNS entries that point home, warned about once a day while the
    // verdict says no name can reach this machine.
    SourceLookup(AddressFamily family, FleetMetrics& metrics, std::stop_token stop, EntryNames entries = {});

    // The agreed address, or the empty text (no quorum: nothing changes). The IPv4 lookup also
    // judges reachability, noted in the metrics and told to the event log when it changes.
    std::string Lookup(const LookupSettings& settings);
    const std::string& LastFailure() const { return lastFailure_; }

private:
    void JudgeReachability(const QuorumOutcome& outcome);
    void WarnEntries(Reachability verdict);

    AddressFamily family_;
    FleetMetrics& metrics_;
    std::stop_token stop_;
    QuorumLookup quorum_;
    std::string lastFailure_;
    std::optional<Reachability> verdict_;
    EntryNames entries_;
    std::map<std::string, std::chrono::steady_clock::time_point> entryWarned_;
};

// What the environment of the sources gives the https ones: a GET through the service's own
// lookup, a client of its own per request so that sources may ask at once.
PageReply FetchLookupPage(const std::string& url, AddressFamily family, const std::stop_token& stop);

}  // namespace corvane
