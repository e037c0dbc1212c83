#include "core/http_request.h"

#include <algorithm>

#include "core/curl_support.h"
#include "core/http_transfer.h"
#include "core/environment.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr int kMaxRedirects = 5;
constexpr std::size_t kLoggedReplyBytes = 300;
// Shorter pieces of an address (a "/" path) are common words of an error text, not secrets.
constexpr std::size_t kShortestScrubbed = 4;

// What may be shown of an address and what must never be: scheme, host and a port written in
// it, and the secret parts.
struct UrlParts {
    std::string scheme, host, explicitPort;
    std::vector<std::string> secretParts;  // user, password, path, query, fragment
    bool ok = false;
};

// Leaves ok false when libcurl cannot parse the address or finds no scheme or host in it. The port
// is optional, and no default is asked for, so explicitPort stays empty unless the address has
// one.
UrlParts PartsOf(const std::string& url) {
    UrlParts parts;
    curl::Url handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return parts;
    const auto get = [&](CURLUPart what, unsigned flags, std::string& into) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), what, &text, flags) != CURLUE_OK) return false;
        // libcurl allocates the text, so it is copied and then given back with curl_free.
        into = text;
        curl_free(text);
        return true;
    };
    parts.ok = get(CURLUPART_SCHEME, 0, parts.scheme) && get(CURLUPART_HOST, 0, parts.host);
    get(CURLUPART_PORT, 0, parts.explicitPort);
    parts.scheme = AsciiLowerCase(parts.scheme);
    parts.host = AsciiLowerCase(parts.host);
    for (const CURLUPart what : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PATH, CURLUPART_QUERY,
                                 CURLUPART_FRAGMENT}) {
        // Both the raw and the percent-decoded form are kept, since a text may repeat either. For
        // the path "/tok%3D1/send" the raw form adds "tok%3D1" and "send", the decoded one "tok",
        // "1" and "send", besides the two whole paths.
        for (const unsigned flags : {0u, static_cast<unsigned>(CURLU_URLDECODE)}) {
            std::string piece;
            if (!get(what, flags, piece)) continue;
            parts.secretParts.push_back(piece);
            // A reply may echo a single segment or value (a topic, a token) on its own.
            for (std::size_t start = 0; start < piece.size();) {
                // When no delimiter is left, find_first_of gives npos and the minimum makes the
                // piece run to the end. Empty pieces, such as the one before a leading slash, do
                // no harm: Scrubbed passes over them as too short.
                const auto end = std::min(piece.find_first_of("/&=:", start), piece.size());
                parts.secretParts.push_back(piece.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    return parts;
}

// Removes every secret from a text that came back from libcurl, longest first.
std::string Scrubbed(std::string text, std::vector<std::string> secrets) {
    // With a short secret first, "abcd" would break up "abcdefgh" and leave "(hidden)efgh" in the
    // text.
    std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& secret : secrets) {
        if (secret.size() < kShortestScrubbed) continue;
        for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
            text.replace(pos, secret.size(), "(hidden)");
            // Steps over the eight characters of "(hidden)". Searching the replacement again would
            // never end for a secret that is part of it, such as "hidden".
            pos += 8;
        }
    }
    return text;
}

struct Exchange {
    const HttpLimits* limits = nullptr;
    std::string reply;

    // Stops the transfer once the bound is reached: a reply that goes on is not read to its end.
    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t bytes = size * count;
        // With 60000 bytes held and 16384 arriving, room is 5536: that much is kept and 0 is
        // returned. libcurl takes a count other than the one it passed as a write error and stops,
        // which SendHttpRequest recognises as a reply cut short.
        const size_t room = kKeptReplyBytes - std::min(kKeptReplyBytes, self->reply.size());
        self->reply.append(data, std::min(room, bytes));
        return bytes > room ? 0 : bytes;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which becomes the
        // "service is stopping" reason.
        return static_cast<Exchange*>(user)->limits->stop.stop_requested() ? 1 : 0;
    }
};

}  // namespace

void curl::SetRequestOnHandle(CURL* c, const HttpRequest& request, const std::string& method) {
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    if (!request.userPassword.empty()) {
        if (request.awsSigV4.empty()) {
            curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        } else {
            curl_easy_setopt(c, CURLOPT_AWS_SIGV4, request.awsSigV4.c_str());
        }
        curl_easy_setopt(c, CURLOPT_USERPWD, request.userPassword.c_str());
    }
    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

std::string OriginForLog(std::string_view scheme, std::string_view host, std::string_view port) {
    return std::string(scheme) + "://" + std::string(host) + (port.empty() ? "" : ":" + std::string(port));
}

std::string UrlForLog(std::string_view url) {
    const UrlParts parts = PartsOf(std::string(url));
    if (!parts.ok || parts.host.empty()) return "(address not shown)";
    return OriginForLog(parts.scheme, parts.host, parts.explicitPort);
}

std::string UrlEncode(std::string_view text, std::string_view keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The cast matters for bytes above 0x7F: a negative char would index outside kHex. The
        // byte 0xE9 gives the digits at 14 and 9, so "%E9".
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                                u == '-' || u == '.' || u == '_' || u == '~' || keep.find(c) != keep.npos;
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

// Works on its own copy of the result, so the status, reply and log lines gathered by earlier hops
// stay in the failure.
HttpResult Failed(HttpResult result, std::string failure) {
    result.sent = false;
    result.log += "Failed: " + failure + "\n";
    result.failure = std::move(failure);
    return result;
}

HttpResult SendHttpRequest(const HttpRequest& request, const HttpLimits& limits, std::vector<std::string> secrets) {
    HttpResult result;
    if (curl::GlobalInit() != CURLE_OK) return Failed(result, "the HTTP client could not start");
    if (limits.stop.stop_requested()) return Failed(result, "the service is stopping");

    const std::string method = AsciiUpperCase(request.method);
    std::string url = request.url;
    const curl::Origin first = curl::OriginOf(url);
    if (!first.ok || !IsWebScheme(first.scheme)) {
        return Failed(result, "the address " + UrlForLog(url) + " is not an http or https address");
    }
    const UrlParts parts = PartsOf(url);
    secrets.insert(secrets.end(), parts.secretParts.begin(), parts.secretParts.end());

    curl::List headerList;
    bool listOk = curl::Append(headerList, "Expect:");  // no 100-continue round trip
    for (const auto& line : request.headers) listOk = listOk && curl::Append(headerList, line);
    curl::List connectTo;
    for (const auto& entry : env::HttpConnectTo()) listOk = listOk && curl::Append(connectTo, entry);
    curl::Easy handle(curl_easy_init());
    if (!listOk || !handle) return Failed(result, "out of memory");

    std::string caBlob;
    try {
        caBlob = curl::TrustedCaBlob();
    } catch (const std::exception& e) {
        return Failed(result, e.what());
    }

    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    Exchange exchange;
    exchange.limits = &limits;
    for (int hop = 0;; ++hop) {
        result.log += "Sending " + method + " to " + UrlForLog(url) + "\n";
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Failed(result, "time-out after redirections (" + UrlForLog(url) + ")");

        CURL* c = handle.get();
        curl_easy_reset(c);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        exchange.reply.clear();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl::SetSafeTransfer(c, caBlob, static_cast<long>(std::min(limits.connect, left).count()),
                              static_cast<long>(left.count()));
        if (connectTo) curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo.get());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl::SetRequestOnHandle(c, request, method);

        const CURLcode code = curl_easy_perform(c);
        const bool cutShort = code == CURLE_WRITE_ERROR && exchange.reply.size() >= kKeptReplyBytes;
        if (code != CURLE_OK && !cutShort) {
            const std::string reason = code == CURLE_ABORTED_BY_CALLBACK ? std::string("the service is stopping")
                                       : *errorBuffer != '\0'          ? std::string(errorBuffer)
                                                                       : std::string(curl_easy_strerror(code));
            return Failed(result, Scrubbed(reason, secrets) + " (" + UrlForLog(url) + ")");
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        result.reply = exchange.reply;
        result.log += "Reply: HTTP " + std::to_string(result.status) + "\n";
        if (!exchange.reply.empty()) {
            result.log += "Reply body: " + Scrubbed(Printable(exchange.reply, kLoggedReplyBytes), secrets) + "\n";
        }
        if (result.status >= 200 && result.status <= 299) {
            result.sent = true;
            return result;
        }
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (result.status >= 300 && result.status <= 399 && location != nullptr) {
            const std::string next = location;
            if (curl::OriginOf(next) != first) {
                return Failed(result, "HTTP status " + std::to_string(result.status) + " from " + UrlForLog(url) +
                                          ": a redirection to another host is not followed");
            }
            if (hop + 1 >= kMaxRedirects) {
                return Failed(result, "too many redirections (" + UrlForLog(url) + ")");
            }
            url = next;
            const UrlParts moved = PartsOf(url);
            secrets.insert(secrets.end(), moved.secretParts.begin(), moved.secretParts.end());
            continue;
        }
        return Failed(result, "HTTP status " + std::to_string(result.status) + " from " + UrlForLog(url));
    }
}

}  // namespace corvane
