#pragma once
// The HTTP requests of DNS updates: the core client's exchange (core/http_exchange.h), with a
// request that is a GET unless it says otherwise.
#include <string>
#include <string_view>

#include "core/http_exchange.h"
#include "core/http_request.h"

namespace corvane::dns {

struct HttpRequest : corvane::HttpRequest {
    HttpRequest() { method = "GET"; }
};
using HttpReply = corvane::HttpReply;
using HttpLimits = corvane::HttpLimits;

inline HttpReply SendHttp(const HttpRequest& request, const HttpLimits& limits = {}) {
    return ExchangeHttp(request, limits);
}

// The URL for a log or a message: UrlForLog, the one rule.
std::string HostForLog(const std::string& url);

// Percent-encodes a query value (':' stays as it is).
std::string QueryValue(std::string_view text);

}  // namespace corvane::dns
