#pragma once
// Push alerts: one HTTP request to a web hook (ntfy, Gotify, chat services, anything that takes
// a request), with the facts of an address change filled into a template.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http_request.h"

namespace corvane {

// What a web hook request is made of, as stored in the Webhook* settings.
struct WebhookConfig {
    std::string url;     // http or https
    std::string method;  // one of kWebhookMethods (any letter case); empty means the default
    std::string contentType;
    std::string headers;  // extra "Name: value" lines, LF or CR LF between them
    std::string body;     // the template; not sent with GET
};

// The config from the Webhook* settings, each value asked for by its setting's name.
WebhookConfig WebhookConfigFrom(const std::function<std::string(std::string_view name)>& valueOf);

// The values of the placeholders [[ComputerName]], [[PublicIPAddress]], [[LocalIPAddress]],
// [[PreviousPublicIPAddress]] and [[Time]].
struct WebhookFacts {
    std::string computerName;
    std::string publicIPAddress;
    std::string localIPAddress;
    std::string previousPublicIPAddress;
    std::string time;
};

// How a substituted value is written into its place.
enum class PlaceholderEscaping {
    None,    // as it is (a plain-text body)
    Json,    // inside a JSON string: quotes, backslashes, control characters and bad UTF-8 escaped
    Url,     // percent-encoded (placeholders in the URL)
    Header,  // control characters become blanks, so a value never starts a new header line
};

// Replaces every placeholder (names in any letter case) in one pass: a value that itself looks
// like a placeholder stays as it is. Unknown [[...]] texts are kept.
std::string ExpandPlaceholders(std::string_view text, const WebhookFacts& facts, PlaceholderEscaping escaping);

// Text as the contents of a JSON string (without the quotes); invalid UTF-8 becomes U+FFFD.
std::string JsonEscape(std::string_view text);

// application/json or any */*+json media type, parameters ignored.
bool IsJsonContentType(std::string_view contentType);

// The content type a request of this config carries: a Content-Type line of the headers, else
// the content-type field, else the default.
std::string SentContentType(const WebhookConfig& config);

// A Discord web hook address gets wait=true, so that its 2xx means the message was kept.
std::string WithDiscordWait(const std::string& url);

using WebhookLimits = HttpLimits;
using WebhookResult = HttpResult;

// Sends the request. Never throws: every failure (bad settings, a preset part not filled in,
// resolution, connection, TLS, time-out, a non-2xx reply) is described in the result, which
// names the address by its scheme and host only and never repeats a header value.
WebhookResult SendWebhook(const WebhookConfig& config, const WebhookFacts& facts, const WebhookLimits& limits = {});

}  // namespace corvane
