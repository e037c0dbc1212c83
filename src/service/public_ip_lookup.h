#pragma once
// The public address as the lookup page sees it: one HTTP GET whose whole body is the answer.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/exchange_deadline.h"


namespace corvane {

// Which network a page is asked over: any (as the system chooses) or IPv6 only.
enum class LookupNetwork { Any, IPv6Only };

// One page's answer: the body of a whole 2xx reply, or why there is none.
struct PageAnswer {
    bool ok = false;
    bool stopped = false;  // the service is stopping; not a failure of the page
    std::string body;
    std::string failure;  // "time-out", "HTTP status 500", "reply over 1 MiB", ... when not ok
};

struct LookupTimeouts {
    std::chrono::milliseconds connect{10'000};  // name resolution and connecting
    std::chrono::milliseconds total{kExchangeLimit};  // the whole request, reply included
};

// The HTTP client of the service. Checks never overlap, so one client serves them all and
// keeps its cookies between them; it is not meant for two threads at once.
class PublicIPLookup {
public:
    explicit PublicIPLookup(LookupTimeouts timeouts = {});
    ~PublicIPLookup();
    PublicIPLookup(const PublicIPLookup&) = delete;
    PublicIPLookup& operator=(const PublicIPLookup&) = delete;

    // The body of a 2xx reply, byte for byte; the empty text on any failure (resolution,
    // connection, time-out, an error status, a redirection, a body over 1 MiB, a stop).
    std::string LookupPublicIPAddress(const std::string& url);

    // The same request, telling why it failed.
    PageAnswer FetchPage(const std::string& url, LookupNetwork network = LookupNetwork::Any);

    // Any thread: the lookup in flight gives up within a fraction of a second, and so does
    // every later one. The service asks this when it is told to stop.
    void RequestStop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
