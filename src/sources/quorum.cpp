/*
 * Asks several address sources in parallel and accepts an address only when enough independent
 * operators report it. AskSources turns the URLs into votes, DecideQuorum counts them without side
 * effects, and QuorumLookup::Lookup runs one after the other and then warns about sources that
 * failed or disagreed. The warning times in warned_ are the state that changes between lookups; no
 * lock guards them, so calls on one QuorumLookup must not overlap.
 */
#include "sources/quorum.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <thread>

namespace corvane {

QuorumDecision DecideQuorum(const std::vector<SourceVote>& votes, unsigned quorum) {
    QuorumDecision decision;
    // A quorum of 0 is treated as 1, so an address still needs at least one operator behind it.
    quorum = std::max(quorum, 1u);
    // The set counts an operator once per address. If two sources of operator A report X and one
    // of operator B reports Y, the count is 1 to 1, a tie.
    std::map<std::string, std::set<std::string>> operators;  // address -> operators behind it
    for (const SourceVote& vote : votes)
        if (vote.answer.Ok()) operators[vote.answer.address].insert(vote.operatorName);
    std::string leader;
    std::size_t best = 0;
    bool tie = false;
    for (const auto& [address, behind] : operators) {
        // A strictly higher count clears an earlier tie: counts of 1, 1 and 2 set it at the second
        // address and drop it at the third. No set is empty, so the first address always becomes
        // leader.
        if (behind.size() > best) {
            leader = address;
            best = behind.size();
            tie = false;
        } else if (behind.size() == best) {
            tie = true;
        }
    }
    const bool clear = best > 0 && !tie;
    // This does not depend on the quorum: a clear leader with too few operators leaves
    // decision.address empty, yet the votes for other addresses are listed here.
    for (std::size_t i = 0; i < votes.size(); ++i)
        if (votes[i].answer.Ok() && (!clear || votes[i].answer.address != leader)) decision.disagreeing.push_back(i);
    if (best == 0) {
        decision.failure = "no address source gave a usable answer";
    } else if (!clear) {
        decision.failure = "the address sources disagree with no majority";
    } else if (best < quorum) {
        decision.failure = "no quorum: " + leader + " has " + std::to_string(best) + " of the " +
                           std::to_string(quorum) + " independent sources needed";
    } else {
        decision.address = leader;
    }
    if (!decision.failure.empty()) {
        for (const SourceVote& vote : votes)
            decision.failure += "; " + vote.source + ": " + (vote.answer.Ok() ? vote.answer.address : vote.answer.failure);
    }
    return decision;
}

std::vector<SourceVote> AskSources(const std::vector<std::string>& sources, AddressFamily family,
                                   const SourceEnvironment& environment) {
    // Sized first: the askers write into their own vote while the list stays put.
    std::vector<SourceVote> votes;
    // Runs parallel to votes: entry i belongs to the same source in both. An empty entry marks a
    // vote that already holds its failure and gets no thread.
    std::vector<std::optional<SourceUrl>> urls;
    for (const std::string& text : sources) {
        SourceVote vote;
        std::optional<SourceUrl> url;
        try {
            url = CheckedSourceUrl(text);
            // A source without an answer of the family (the router for IPv6) is not asked at all.
            if (!AddressSources::Find(url->scheme)->serves(*url, family)) continue;
            vote.source = SourceForLog(*url);
            vote.operatorName = SourceOperator(*url);
            vote.isRouter = url->scheme == "router";
        } catch (const std::exception& e) {
            // The url is set only if parsing succeeded and a later step threw. Otherwise the
            // unreadable text is kept out of the vote, and so out of the log name.
            vote.source = url ? SourceForLog(*url) : std::string("(address source not shown)");
            vote.answer.failure = e.what();
            url.reset();
        }
        votes.push_back(std::move(vote));
        urls.push_back(std::move(url));
    }
    {
        std::vector<std::jthread> askers;
        for (std::size_t i = 0; i < votes.size(); ++i) {
            if (!urls[i]) continue;
            // Each thread holds references to its own entries, so neither vector may grow from
            // here until the block ends and the threads are joined.
            askers.emplace_back([&vote = votes[i], &url = *urls[i], family, &environment] {
                vote.answer = AskSource(url, family, environment);
            });
        }
    }  // every asker joined here
    return votes;
}

QuorumLookup::QuorumLookup(AddressFamily family, Warn warn, Clock clock)
    : family_(family), warn_(std::move(warn)), clock_(std::move(clock)) {}

void QuorumLookup::WarnOnce(const std::string& key, const std::string& text) {
    const auto now = clock_();
    const auto it = warned_.find(key);
    // The time is renewed only when a warning goes out, so a source that fails constantly is
    // reported again every hour instead of being silenced for good.
    if (it != warned_.end() && now - it->second < kWarnEvery) return;
    warned_[key] = now;
    if (warn_) warn_(text);
}

QuorumOutcome QuorumLookup::Lookup(const std::vector<std::string>& sources, unsigned quorum,
                                   const SourceEnvironment& environment) {
    QuorumOutcome outcome;
    outcome.votes = AskSources(sources, family_, environment);
    // Returns before the warnings, so answers cut short by the shutdown are not reported as
    // failures of the sources.
    if (environment.stop.stop_requested()) {
        outcome.decision.failure = "the service is stopping";
        return outcome;
    }
    outcome.decision = DecideQuorum(outcome.votes, quorum);
    const std::string family(FamilyName(family_));
    // Also empty when one address leads but misses the quorum; the warning then says that the
    // sources do not agree.
    std::string agreed = outcome.decision.address;
    for (std::size_t i : outcome.decision.disagreeing) {
        const SourceVote& vote = outcome.votes[i];
        // The kind of trouble is part of the key, so a source's disagreement and its failure are
        // limited separately.
        WarnOnce(vote.source + " disagrees",
                 "Public " + family + " address source " + vote.source + " answered " + vote.answer.address +
                     (agreed.empty() ? std::string(", and the sources do not agree")
                                     : ", where the others agree on " + agreed));
    }
    for (const SourceVote& vote : outcome.votes) {
        if (vote.answer.Ok()) continue;
        WarnOnce(vote.source + " failed",
                 "Public " + family + " address source " + vote.source + " gave no usable answer: " + vote.answer.failure);
    }
    return outcome;
}

}  // namespace corvane
