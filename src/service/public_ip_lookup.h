#pragma once
// The public address as the lookup page sees it: one HTTP GET whose whole body is the answer.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/registry.h"

namespace corvane {

// Used when SOFTWARE\Corvane has no PublicIPLookupURL (or an empty one): a public page that
// answers the caller's address as plain text.
inline constexpr const char* kDefaultPublicIPLookupURL = "http://api.ipify.org/";
inline constexpr std::string_view kPublicIPLookupURLValue = "PublicIPLookupURL";

// The page to ask: the REG_SZ (or REG_EXPAND_SZ) value, else the default. Never throws.
std::string PublicIPLookupURL(const Hive& hive);

struct LookupTimeouts {
    std::chrono::milliseconds connect{10'000};  // name resolution and connecting
    std::chrono::milliseconds total{20'000};    // the whole request, reply included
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

    // Any thread: the lookup in flight gives up within a fraction of a second, and so does
    // every later one. The service asks this when it is told to stop.
    void RequestStop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
