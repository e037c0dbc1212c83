/*
 * Fills a configured HTTP request with facts about the computer, sends it through libcurl and
 * returns the outcome with a readable log. SendWebhook checks the settings, expands the
 * placeholders in URL, headers and body with the escaping each place needs, then runs one transfer
 * per hop and judges redirections itself. Exchange is the state shared with libcurl's callbacks:
 * it collects the reply and passes on a stop request. A list of secret texts grows along the way
 * and is used to scrub libcurl's error messages.
 */
#include "common/webhook.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "common/curl_support.h"
#include "common/text_rules.h"
#include "common/utf8.h"

namespace corvane {

namespace {

constexpr int kMaxRedirects = 5;
constexpr std::size_t kKeptReplyBytes = 64 * 1024;
constexpr std::size_t kLoggedReplyBytes = 300;

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of nothing but blanks ends here; substr with npos as its start would throw.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Returns a pointer into facts, valid only while facts lives. Null means an unknown name, which
// ExpandPlaceholders leaves as written; a known fact with an empty value still gives a pointer and
// expands to nothing.
const std::string* FactNamed(std::string_view name, const WebhookFacts& facts) {
    const std::array<std::pair<std::string_view, const std::string*>, 5> names{{
        {"ComputerName", &facts.computerName},
        {"PublicIPAddress", &facts.publicIPAddress},
        {"LocalIPAddress", &facts.localIPAddress},
        {"PreviousPublicIPAddress", &facts.previousPublicIPAddress},
        {"Time", &facts.time},
    }};
    for (const auto& [known, value] : names) {
        if (EqualsIgnoringCase(name, known)) return value;
    }
    return nullptr;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: a blank gives
// %20, the bytes C3 A9 give %C3%A9.
std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                                u == '-' || u == '.' || u == '_' || u == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

std::string Escaped(const std::string& value, PlaceholderEscaping escaping) {
    switch (escaping) {
    case PlaceholderEscaping::Json: return JsonEscape(value);
    case PlaceholderEscaping::Url: return UrlEncode(value);
    case PlaceholderEscaping::Header: {
        // A line break inside a value would end the header and start another one, so control
        // characters become blanks.
        std::string out = value;
        for (char& c : out) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
        }
        return out;
    }
    case PlaceholderEscaping::None: break;
    }
    return value;
}

bool IsTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A text that may go into a log line: control characters shown as blanks, cut to a length.
std::string Printable(std::string_view text, std::size_t limit) {
    std::string out(text.substr(0, limit));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    if (text.size() > limit) out += "...";
    return out;
}

// Removes every secret from a text that came back from libcurl.
std::string Scrubbed(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        // An empty text is found at every position: each round would insert another "(hidden)" and
        // the loop would not end.
        if (secret.empty()) continue;
        for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
            text.replace(pos, secret.size(), "(hidden)");
            // Steps over the 8 characters just inserted; otherwise a secret such as "hid" would be
            // found again inside the replacement, without end.
            pos += 8;
        }
    }
    return text;
}

// The three vectors run in step, one entry per accepted line. A non-empty error means parsing
// stopped early.
struct ParsedHeaders {
    std::vector<std::string> lines;  // "Name: value", placeholders filled in
    std::vector<std::string> names;
    std::vector<std::string> values;  // kept out of every log
    std::string error;
};

// Stops at the first malformed line. The error gives its number, not its text, which might hold a
// secret value; blank lines are skipped but counted, so the number matches the line's place in the
// text.
ParsedHeaders ParseHeaders(std::string_view text, const WebhookFacts& facts) {
    ParsedHeaders parsed;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (Trim(line).empty()) continue;
        const auto colon = line.find(':');
        // A missing colon is turned into an empty name, so one test below refuses both "Name" and
        // ": value".
        const std::string_view name = colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
            parsed.error = "header line " + std::to_string(number) + " is not of the form \"Name: value\"";
            return parsed;
        }
        const std::string value = ExpandPlaceholders(Trim(line.substr(colon + 1)), facts, PlaceholderEscaping::Header);
        // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
        parsed.lines.push_back(std::string(name) + (value.empty() ? ";" : ": " + value));
        parsed.names.emplace_back(name);
        parsed.values.push_back(value);
    }
    return parsed;
}

// Passed to libcurl as the user pointer of both callbacks, so it has to outlive the transfer.
// limits is borrowed and must be set first, since OnProgress reads it unchecked.
struct Exchange {
    const WebhookLimits* limits = nullptr;
    std::string reply;
    bool replyCut = false;

    // Keeps the first 65536 bytes and drops the rest: with 65000 held and 1000 arriving, 536 are
    // appended. It still reports all bytes as taken, because libcurl treats a smaller count as a
    // write error and ends the transfer.
    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t bytes = size * count;
        const size_t room = kKeptReplyBytes - std::min(kKeptReplyBytes, self->reply.size());
        self->reply.append(data, std::min(room, bytes));
        if (bytes > room) self->replyCut = true;
        return bytes;
    }

    // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // SendWebhook reports as the service stopping.
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Exchange*>(user)->limits->stop.stop_requested() ? 1 : 0;
    }
};

// Takes the result by value, so the log and status gathered so far go along with the failure. The
// log line is built before failure is moved from.
WebhookResult Failed(WebhookResult result, std::string failure) {
    result.sent = false;
    result.log += "Failed: " + failure + "\n";
    result.failure = std::move(failure);
    return result;
}

}  // namespace

// Makes a single pass from left to right. Inserted values are not searched again, so a fact that
// contains "[[Time]]" appears literally. Names are not trimmed: "[[ Time ]]" stays as it is.
std::string ExpandPlaceholders(std::string_view text, const WebhookFacts& facts, PlaceholderEscaping escaping) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find("[[", pos);
        if (open == std::string_view::npos) break;
        const auto close = text.find("]]", open + 2);
        if (close == std::string_view::npos) break;
        out.append(text.substr(pos, open - pos));
        if (const std::string* value = FactNamed(text.substr(open + 2, close - open - 2), facts)) {
            out += Escaped(*value, escaping);
            pos = close + 2;
        } else {
            // Only the brackets are copied and the search goes on right behind them. In "[[x
            // [[Time]]" the first name read is "x [[Time", which is unknown; the next round then
            // expands "[[Time]]".
            out += "[[";
            pos = open + 2;
        }
    }
    out.append(text.substr(pos));
    return out;
}

// Gives the inside of a JSON string without the quotes around it, so a body template has to supply
// them.
std::string JsonEscape(std::string_view text) {
    const std::string valid = WithValidUtf8(text);
    std::string out;
    out.reserve(valid.size() + 8);
    for (const char c : valid) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", u);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Parameters and case are ignored, so "Application/JSON; charset=utf-8" counts. The length test
// keeps a bare "+json" from counting.
bool IsJsonContentType(std::string_view contentType) {
    const std::string type = AsciiLowerCase(Trim(contentType.substr(0, contentType.find(';'))));
    return type == "application/json" || (type.size() > 5 && type.ends_with("+json"));
}

// Drops user name, password, query and fragment: behind the scheme, u:p@host/a?k=1 becomes host/a.
// The last @ before the path is used, since a password may contain one itself.
std::string UrlForLog(std::string_view url) {
    std::string_view rest = url;
    std::string out;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        out = url.substr(0, scheme + 3);
        rest = url.substr(scheme + 3);
        const auto authorityEnd = rest.find_first_of("/?#");
        const std::string_view authority = rest.substr(0, authorityEnd);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    }
    out.append(rest.substr(0, rest.find_first_of("?#")));
    return out;
}

// Nothing goes over the network until method, URL, headers and CA file have been accepted. A reply
// from 200 to 299 counts as sent, a redirection within the same origin starts another round, and
// other replies end in Failed.
WebhookResult SendWebhook(const WebhookConfig& config, const WebhookFacts& facts, const WebhookLimits& limits) {
    WebhookResult result;
    if (curl::GlobalInit() != CURLE_OK) return Failed(result, "the HTTP client could not start");
    if (limits.stop.stop_requested()) return Failed(result, "the service is stopping");

    const std::string method = AsciiUpperCase(config.method.empty() ? kDefaultWebhookMethod : config.method);
    if (method != "POST" && method != "PUT" && method != "GET") {
        return Failed(result, "the method \"" + Printable(config.method, 20) + "\" is not one of POST, PUT and GET");
    }
    if (config.url.empty()) return Failed(result, "no URL is set");
    std::string url = ExpandPlaceholders(config.url, facts, PlaceholderEscaping::Url);
    const curl::Origin first = curl::OriginOf(url);
    if (!first.ok || (first.scheme != "http" && first.scheme != "https")) {
        return Failed(result, "the URL " + Printable(UrlForLog(url), 200) + " is not an http or https address");
    }

    ParsedHeaders headers = ParseHeaders(config.headers, facts);
    if (!headers.error.empty()) return Failed(result, headers.error);
    std::vector<std::string> secrets = headers.values;
    // A query may carry a token, so the text from the first ? or # on is hidden like a header
    // value.
    if (const auto query = url.find_first_of("?#"); query != std::string::npos) secrets.push_back(url.substr(query));

    const bool withBody = method != "GET";
    const std::string contentType =
        config.contentType.empty() ? std::string(kDefaultWebhookContentType) : config.contentType;
    // In a JSON body a quote inside a fact must not end the string around it; other content types
    // get the facts unchanged.
    const std::string body =
        withBody ? ExpandPlaceholders(config.body, facts,
                                      IsJsonContentType(contentType) ? PlaceholderEscaping::Json
                                                                     : PlaceholderEscaping::None)
                 : std::string();

    curl::List headerList;
    bool listOk = true;
    const bool ownContentType = std::any_of(headers.names.begin(), headers.names.end(),
                                            [](const std::string& name) { return EqualsIgnoringCase(name, "Content-Type"); });
    // A Content-Type among the configured headers takes the place of this one, so that two are not
    // sent.
    if (withBody && !ownContentType) listOk = curl::Append(headerList, "Content-Type: " + contentType);
    listOk = listOk && curl::Append(headerList, "Expect:");  // no 100-continue round trip
    for (const auto& line : headers.lines) listOk = listOk && curl::Append(headerList, line);
    curl::Easy handle(curl_easy_init());
    if (!listOk || !handle) return Failed(result, "out of memory");

    std::string caBlob;
    try {
        caBlob = curl::TrustedCaBlob();
    } catch (const std::exception& e) {
        return Failed(result, e.what());
    }

    // One deadline for all hops together: with a total of 10 s and 7 s used by the first request,
    // the second gets 3 s.
    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    Exchange exchange;
    exchange.limits = &limits;
    for (int hop = 0;; ++hop) {
        result.log += "Sending " + method + " to " + UrlForLog(url) + "\n";
        if (hop == 0 && !headers.names.empty()) {
            std::string names;
            for (const auto& name : headers.names) names += (names.empty() ? "" : ", ") + name;
            result.log += "Extra headers: " + names + "\n";
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Zero must not reach libcurl, which takes a total time-out of 0 as no limit.
        if (left.count() <= 0) return Failed(result, "time-out after redirections (" + UrlForLog(url) + ")");

        CURL* c = handle.get();
        // Clears the previous hop's options but keeps open connections for reuse, so the options
        // below are set anew for each hop.
        curl_easy_reset(c);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        exchange.reply.clear();
        exchange.replyCut = false;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl::SetSafeTransfer(c, caBlob, static_cast<long>(std::min(limits.connect, left).count()),
                              static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Corvane");
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
        // Progress callbacks are off by default; without this a stop request would go unnoticed
        // until the transfer ended.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        if (method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            // The explicit size lets a body with zero bytes go out whole. libcurl keeps only the
            // pointer, so body must stay alive and unchanged during the transfer.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
            // Changes just the word in the request line; the body is still sent the way a POST
            // sends it.
            if (method == "PUT") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
        }

        const CURLcode code = curl_easy_perform(c);
        if (code != CURLE_OK) {
            const std::string reason = code == CURLE_ABORTED_BY_CALLBACK ? std::string("the service is stopping")
                                       : *errorBuffer != '\0'          ? std::string(errorBuffer)
                                                                       : std::string(curl_easy_strerror(code));
            return Failed(result, Scrubbed(reason, secrets) + " (" + UrlForLog(url) + ")");
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        result.log += "Reply: HTTP " + std::to_string(result.status) + "\n";
        if (!exchange.reply.empty()) {
            result.log += "Reply body: " + Printable(exchange.reply, kLoggedReplyBytes) + "\n";
        }
        if (result.status >= 200 && result.status <= 299) {
            result.sent = true;
            return result;
        }
        char* location = nullptr;
        // With following switched off, libcurl gives the address it would have gone to, a relative
        // Location already made absolute. The string belongs to the handle, so it is copied before
        // the next reset.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (result.status >= 300 && result.status <= 399 && location != nullptr) {
            const std::string next = location;
            const curl::Origin target = curl::OriginOf(next);
            // The next request repeats the same headers and body, secrets included, so scheme,
            // host and port must all match the configured URL. Even a change from http to https is
            // refused; a spelled-out default port is no difference, since OriginOf fills it in.
            if (!target.ok || target.scheme != first.scheme || target.host != first.host || target.port != first.port) {
                return Failed(result, "HTTP status " + std::to_string(result.status) + " from " + UrlForLog(url) +
                                          ": a redirection to another host is not followed");
            }
            if (hop + 1 >= kMaxRedirects) {
                return Failed(result, "too many redirections (" + UrlForLog(url) + ")");
            }
            url = next;
            if (const auto query = url.find_first_of("?#"); query != std::string::npos) {
                secrets.push_back(url.substr(query));
            }
            continue;
        }
        // Reached for codes such as 404, and for a 3xx reply without a target, such as 304.
        return Failed(result, "HTTP status " + std::to_string(result.status) + " from " + UrlForLog(url));
    }
}

}  // namespace corvane
