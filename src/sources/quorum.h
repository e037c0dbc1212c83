#pragma once
// The address a quorum of independent sources agrees on. Every source is asked at once (one
// that is down costs only its own time-out); each operator has one vote, so two pages of one
// company cannot outvote a third; an address counts only with at least `quorum` operators
// behind it and more than any other address has.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sources/address_source.h"

namespace corvane {

struct SourceVote {
    std::string source;    // as logs show it (scheme and host)
    std::string operatorName;
    bool isRouter = false;
    SourceAnswer answer;
};

struct QuorumDecision {
    std::string address;   // empty: no quorum
    std::string failure;   // why not, when empty
    // Sources whose accepted answer is not the agreed one (or, with no clear majority, every
    // source that answered).
    std::vector<std::size_t> disagreeing;
};

QuorumDecision DecideQuorum(const std::vector<SourceVote>& votes, unsigned quorum);

struct QuorumOutcome {
    QuorumDecision decision;
    std::vector<SourceVote> votes;
};

// Asks every source of the family concurrently and decides. Warnings (through `warn`) about a
// source that disagrees or gives no usable answer come at most once per source per hour.
class QuorumLookup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Warn = std::function<void(const std::string&)>;
    static constexpr std::chrono::hours kWarnEvery{1};

    explicit QuorumLookup(AddressFamily family, Warn warn, Clock clock = &std::chrono::steady_clock::now);

    QuorumOutcome Lookup(const std::vector<std::string>& sources, unsigned quorum, const SourceEnvironment& environment);

private:
    void WarnOnce(const std::string& key, const std::string& text);

    AddressFamily family_;
    Warn warn_;
    Clock clock_;
    std::map<std::string, std::chrono::steady_clock::time_point> warned_;
};

// Asks the sources at once, in the order given; a URL that cannot be read is a failed vote,
// one without an answer of the family is left out.
std::vector<SourceVote> AskSources(const std::vector<std::string>& sources, AddressFamily family,
                                   const SourceEnvironment& environment);

}  // namespace corvane
