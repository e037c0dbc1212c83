#pragma once
// One public-address lookup over a list of pages: the first good reply counts. Rejected
// replies and failed lookups leave a trace in the event log, without flooding it.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "service/address_reply.h"
#include "service/public_ip_lookup.h"

namespace corvane {

class AddressLookup {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::hours kReportEvery{1};

    AddressLookup(PublicIPLookup& http, AddressFamily family, Clock clock = &std::chrono::steady_clock::now);

    // Tries the pages in order. Not strict: the first 2xx reply counts as it is (an empty body
    // is no answer). Strict: it counts only when it is one address of the family, which is
    // returned trimmed. The empty text when no page answered.
    //
    // Event log: a rejected reply once per page per hour; the first failed lookup with every
    // page's reason, then at most one more per hour while lookups keep failing; one entry when
    // a lookup works again. A stop request is not a failure.
    std::string Lookup(const std::vector<std::string>& pages, bool strict);

    // Every page's reason of the last lookup that found nothing; empty after one that worked.
    const std::string& LastFailure() const { return lastFailure_; }

private:
    void ReportRejected(const std::string& page, const std::string& reply);
    void ReportFailure(const std::string& reasons);
    void ReportRecovery(const std::string& page);

    PublicIPLookup& http_;
    AddressFamily family_;
    Clock clock_;
    std::map<std::string, std::chrono::steady_clock::time_point> rejectionReported_;
    std::string lastFailure_;
    bool failing_ = false;
    std::chrono::steady_clock::time_point failureReported_{};
};

// A page as the event log shows it: its scheme and host (and port) only. A login, the path and
// the query may hold a key; a text that is not a URL is not shown at all.
std::string PageForLog(const std::string& url);

}  // namespace corvane
