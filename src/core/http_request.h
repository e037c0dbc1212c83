#pragma once
// One HTTP request to a push service, a web hook or a monitor, sent with libcurl. Every text
// this produces for a log or a user names the scheme and host of an address only: push
// addresses carry their tokens in the user information, the path and the query.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/exchange_deadline.h"
#include "core/text_rules.h"

namespace corvane {

struct HttpRequest {
    std::string method = "POST";       // POST, PUT, GET or HEAD
    std::string url;                   // http or https
    std::vector<std::string> headers;  // "Name: value" lines
    std::string body;                  // not sent with GET or HEAD
    std::string userPassword;          // "user:password" for Basic authentication; empty: none
    // "aws:amz:<region>:<service>": signed with AWS Signature V4 instead, userPassword being
    // "<access key id>:<secret>"; the query must be in canonical order already.
    std::string awsSigV4;
};

struct HttpLimits {
    std::chrono::milliseconds connect{10'000};  // name resolution and connecting
    std::chrono::milliseconds total{kExchangeLimit};  // the whole exchange, redirections included
    std::stop_token stop;                       // a stop request makes the request give up
};

struct HttpResult {
    bool sent = false;    // a 2xx reply arrived
    long status = 0;      // the last HTTP status, 0 when none came
    std::string reply;    // the reply body, at most kKeptReplyBytes of it
    std::string failure;  // one line for the event log; empty when sent
    std::string log;      // what happened, for the user: addresses as scheme and host only
};

// A body of plain text, as push services and monitors take it.
inline constexpr const char* kPlainTextContentType = "text/plain; charset=utf-8";

// What every exchange but the lookup of a page (which keeps its own fixed headers) calls itself.
inline constexpr const char* kUserAgent = "Corvane/" CORVANE_VERSION;

// The part of a reply body that is read; the rest is never waited for.
inline constexpr std::size_t kKeptReplyBytes = 64 * 1024;

// The one rule for what of an address may appear in a log or a message: its scheme, its host
// and a port written in it; never its user information, path, query or fragment.
std::string OriginForLog(std::string_view scheme, std::string_view host, std::string_view port);

// OriginForLog of an http or https address, scheme and host in lower case. Text that is not
// an address gives "(address not shown)".
std::string UrlForLog(std::string_view url);

// Percent-encodes everything but the unreserved characters of RFC 3986 and those in keep.
std::string UrlEncode(std::string_view text, std::string_view keep = {});

// The result turned into a failure with this reason (added to the log as well).
HttpResult Failed(HttpResult result, std::string failure);

// Sends the request. Never throws: every failure (a bad address, resolution, connection, TLS,
// time-out, a non-2xx reply) is described in the result, with each of the secrets replaced
// wherever libcurl repeats one. Certificates and host names are verified; a redirection is
// followed only to the same scheme, host and port (at most 5).
HttpResult SendHttpRequest(const HttpRequest& request, const HttpLimits& limits = {},
                           std::vector<std::string> secrets = {});

}  // namespace corvane
