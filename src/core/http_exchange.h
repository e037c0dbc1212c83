#pragma once
// One HTTP exchange whose answer the caller reads itself (a DNS provider's API): any status is
// an answer, and so is a redirection to another host, which is never followed. The same client
// rules as SendHttpRequest: verified TLS, its time-outs, a redirection followed only to the same
// scheme, host and port (at most 3), the answer read up to kKeptReplyBytes, Corvane/<version>.
#include <chrono>
#include <optional>
#include <string>

#include "core/http_request.h"

namespace corvane {

struct HttpReply {
    long status = 0;             // 0: no answer came
    std::string body;            // at most kKeptReplyBytes
    std::optional<std::chrono::seconds> retryAfter;  // a 429 without one: until the rate limit's reset
    std::string transportCode;   // when status is 0: "timeout", "connection refused", "unreachable" or "no reply"
    std::string transportText;   // libcurl's words, without the URL's query or any secret
};

HttpReply ExchangeHttp(const HttpRequest& request, const HttpLimits& limits = {});

}  // namespace corvane
