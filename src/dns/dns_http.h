#pragma once
// One HTTP request of a DNS update: verified TLS, 10 s to connect and 20 s in all, a redirect
// followed only to the same scheme, host and port, the answer read up to a bound.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/exchange_deadline.h"

namespace corvane::dns {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::string userPassword;  // "user:password" for Basic authentication; empty: none
    // "aws:amz:<region>:<service>": signed with AWS Signature V4 instead, userPassword being
    // "<access key id>:<secret>"; the query must be in canonical order already.
    std::string awsSigV4;
};

struct HttpReply {
    long status = 0;             // 0: no answer came
    std::string body;            // at most 64 KiB
    std::optional<std::chrono::seconds> retryAfter;  // a 429 without one: until the rate limit's reset
    std::string transportCode;   // when status is 0: "timeout", "connection refused", "unreachable" or "no reply"
    std::string transportText;   // libcurl's words, without the URL's query or any secret
};

struct HttpLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{kExchangeLimit};
    std::stop_token stop;
};

// The URL for a log or a message: scheme, host and port only.
std::string HostForLog(const std::string& url);

HttpReply SendHttp(const HttpRequest& request, const HttpLimits& limits = {});

// Percent-encodes a query value (':' stays as it is).
std::string QueryValue(std::string_view text);

}  // namespace corvane::dns
