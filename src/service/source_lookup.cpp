/*
 * Finds the public address by a quorum of sources and, for IPv4, judges whether the machine can be
 * reached from outside. Lookup gives the quorum a timeout, a stop token and a page fetcher, keeps
 * the reason of a failure, and passes the votes on to JudgeReachability, which feeds the metrics,
 * the event log and the warnings per DNS entry. The last verdict and the warning times stay in the
 * object between lookups without a lock, so calls on one object must not overlap.
 */
#include "service/source_lookup.h"

#include "platform/event_log.h"
#include "platform/systemd_unit.h"
#include "service/fleet_metrics.h"
#include "service/public_ip_lookup.h"
#include "sources/router_query.h"

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kSourceTimeout{5000};
constexpr std::chrono::milliseconds kRouterTimeout{2000};

}  // namespace

PageReply FetchLookupPage(const std::string& url, AddressFamily family, const std::stop_token& stop) {
    PublicIPLookup client;
    // Declared after the client, so it is destroyed first, and its destructor waits for a callback
    // running on another thread: the callback cannot reach a client that is gone. If the stop came
    // earlier, the callback runs right here.
    const std::stop_callback onStop(stop, [&client] { client.RequestStop(); });
    PageAnswer answer = client.FetchPage(url, family == AddressFamily::IPv6 ? LookupNetwork::IPv6Only : LookupNetwork::Any);
    return {.ok = answer.ok, .body = std::move(answer.body), .failure = std::move(answer.failure)};
}

SourceLookup::SourceLookup(AddressFamily family, FleetMetrics& metrics, std::stop_token stop, EntryNames entries)
    : family_(family),
      metrics_(metrics),
      stop_(std::move(stop)),
      quorum_(family, [](const std::string& text) { WriteEventLog(kServiceName, EventType::Warning, text); }),
      entries_(std::move(entries)) {}

std::string SourceLookup::Lookup(const LookupSettings& settings) {
    SourceEnvironment environment;
    environment.timeout = kSourceTimeout;
    environment.stop = stop_;
    environment.fetchPage = [stop = stop_](const std::string& url, AddressFamily family) {
        return FetchLookupPage(url, family, stop);
    };
    const QuorumOutcome outcome = quorum_.Lookup(settings.sources, settings.quorum, environment);
    lastFailure_ = outcome.decision.failure;
    // A lookup cut short by a stop is not judged, as silent sources would then say nothing about
    // the network.
    if (family_ == AddressFamily::IPv4 && !stop_.stop_requested()) JudgeReachability(outcome);
    return outcome.decision.address;
}

void SourceLookup::JudgeReachability(const QuorumOutcome& outcome) {
    RouterView router;
    bool routerAsked = false;
    for (const SourceVote& vote : outcome.votes) {
        if (!vote.isRouter) continue;
        // Set even when the router gave no answer, so a router listed as a source is not asked a
        // second time below; its view then stays unanswered.
        routerAsked = true;
        // A router that reports having no public address has answered too, with an empty
        // externalAddress. The first router vote that answers settles the view.
        if (!vote.answer.reported.empty() || vote.answer.noPublicAddress) {
            router = {.answered = true, .externalAddress = vote.answer.reported};
            break;
        }
    }
    // Without a router among the sources it is asked here: the verdict needs its view.
    if (!routerAsked) {
        const RouterAnswer answer = AskRouter(kRouterTimeout, stop_);
        if (answer.Answered()) router = {.answered = true, .externalAddress = answer.address};
    }
    const Reachability verdict = corvane::JudgeReachability(router, MachineAddresses(), outcome.decision.address);
    metrics_.NoteReachability(std::string(ReachabilityWord(verdict)));
    // Before the test for an unchanged verdict, because the warnings must come again while the
    // same verdict lasts.
    WarnEntries(verdict);
    // verdict_ is empty at first, so the first verdict is logged whatever it is.
    if (verdict_ == verdict) return;
    verdict_ = verdict;
    WriteEventLog(kServiceName, verdict == Reachability::Cgnat || verdict == Reachability::DoubleNat
                                    ? EventType::Warning
                                    : EventType::Information,
                  ReachabilityText(verdict));
}

void SourceLookup::WarnEntries(Reachability verdict) {
    if ((verdict != Reachability::Cgnat && verdict != Reachability::DoubleNat) || !entries_) return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> names;
    try {
        names = entries_();
    } catch (const std::exception&) {
        return;  // a hive busy now: the next check warns
    }
    for (const std::string& name : names) {
        const auto it = entryWarned_.find(name);
        // The limit counts per name: an entry warned about 5 hours ago is skipped, one at 24 hours
        // or more is warned about again, and a new name at once. The times are in memory only, so
        // a restart begins afresh.
        if (it != entryWarned_.end() && now - it->second < kEntryWarningEvery) continue;
        entryWarned_[name] = now;
        WriteEventLog(kServiceName, EventType::Warning,
                      "The DNS entry " + name + " points at this home, but its name cannot reach this machine: " +
                          (verdict == Reachability::Cgnat ? "the provider shares the public address (CGNAT)"
                                                          : "the router is behind a second router (double NAT)"));
    }
}

}  // namespace corvane
