#pragma once
// One HTTP request of a DNS update: verified TLS, 10 s to connect and 20 s in all, a redirect
// followed only to the same scheme, host and port, the answer read up to a bound.
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/http_request.h"

namespace corvane::dns {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    std::string userPassword;  // "user:password" for Basic authentication; empty: none
};

struct HttpReply {
    long status = 0;             // 0: no answer came
    std::string body;            // at most 64 KiB
    std::optional<std::chrono::seconds> retryAfter;
    std::string transportCode;   // when status is 0: "timeout", "connection refused", "unreachable" or "no reply"
    std::string transportText;   // libcurl's words, without the URL's query or any secret
};

// The limits of every exchange, as core/http_request.h has them.
using HttpLimits = corvane::HttpLimits;

// The URL for a log or a message: UrlForLog, the one rule.
std::string HostForLog(const std::string& url);

HttpReply SendHttp(const HttpRequest& request, const HttpLimits& limits = {});

// Percent-encodes a query value (':' stays as it is).
std::string QueryValue(std::string_view text);

}  // namespace corvane::dns
