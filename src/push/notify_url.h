#pragma once
// The pieces of a notification URL (scheme://user:password@host:port/path?key=value), read by
// hand: the hosts of these URLs are no host names (a Discord web hook id, "telegram"), which a
// general URL parser would rewrite. Errors never repeat the text: it holds tokens.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why a notification URL is refused; the reason never holds any part of the URL.
class NotifyURLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NotifyQueryItem {
    std::string key;    // as written, percent-decoded
    std::string value;  // percent-decoded, "+" read as a blank
    bool used = false;
};

struct NotifyURL {
    std::string scheme;  // lower case
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string host;  // as written (letter case kept), brackets of an IPv6 address kept
    std::string port;  // empty when none is written
    std::string path;  // percent-decoded, with its leading "/"; empty when none
    std::string rawPath;  // as written
    std::string rawQuery;
    std::vector<NotifyQueryItem> query;

    // The value of a configuration key, compared ignoring letter case, marked as used.
    std::optional<std::string> Take(std::string_view key);
    // The value of the first of the keys present (an alias), marked as used.
    std::optional<std::string> Take(std::initializer_list<std::string_view> keys);
    // A yes|y|true|1 or no|n|false|0 option; the default when missing.
    bool TakeBoolean(std::string_view key, bool byDefault);
    // Throws when an item of the query was not taken: the service does not know it.
    void RefuseUnusedOptions(std::string_view service) const;
    // "host" or "host:port".
    std::string Authority() const { return port.empty() ? host : host + ":" + port; }
};

// Splits a URL; throws NotifyURLError for text that is not of the form above.
NotifyURL ParseNotifyURLText(std::string_view text);

// Percent-decodes; with plusIsBlank a "+" becomes a blank (query form). Throws for a bad escape.
std::string PercentDecode(std::string_view text, bool plusIsBlank = false);

// "scheme://host[:port]" of a notification or ping URL: what may be shown or logged;
// "(not a URL)" when the text has no scheme.
std::string NotifyURLForDisplay(std::string_view text);

// The path's segments without their slashes, empty ones left out.
std::vector<std::string> PathSegments(std::string_view path);

}  // namespace corvane
