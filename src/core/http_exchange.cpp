#include "core/http_exchange.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "core/curl_support.h"
#include "core/http_transfer.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr int kMaxRedirects = 3;

struct Exchange {
    std::string body;
    std::optional<std::chrono::seconds> retryAfter;
    std::optional<long long> rateLimitReset;
    const std::stop_token* stop = nullptr;

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const size_t bytes = size * count;
        const size_t room = kKeptReplyBytes - std::min(kKeptReplyBytes, self->body.size());
        self->body.append(data, std::min(room, bytes));
        return bytes;  // the rest is read and dropped, so the connection ends cleanly
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Exchange*>(user);
        const std::string_view line(data, size * count);
        if (const auto value = NumberOf(line, "retry-after:")) {
            self->retryAfter = std::chrono::seconds(std::min<long long>(*value, 24 * 3600));
        }
        // The time (Unix seconds) a rate limit's window ends, as DigitalOcean, Linode and
        // Hetzner announce it.
        for (const std::string_view name : {"ratelimit-reset:", "x-ratelimit-reset:"}) {
            if (const auto value = NumberOf(line, name)) self->rateLimitReset = *value;
        }
        return size * count;
    }

    // The number a header line "name: number" holds; nothing for another header.
    static std::optional<long long> NumberOf(std::string_view line, std::string_view name) {
        if (line.size() <= name.size() || !EqualsIgnoringCase(line.substr(0, name.size()), name)) return std::nullopt;
        std::string_view rest = line.substr(name.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        long long value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || end == rest.data() || value < 0) return std::nullopt;
        return value;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* self = static_cast<Exchange*>(user);
        return self->stop->stop_requested() ? 1 : 0;
    }
};

std::string TransportCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return "timeout";
    case CURLE_COULDNT_CONNECT: return "connection refused";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "unreachable";
    default: return "no reply";
    }
}

HttpReply NoAnswer(std::string code, std::string text) {
    HttpReply reply;
    reply.transportCode = std::move(code);
    reply.transportText = std::move(text);
    return reply;
}

}  // namespace

HttpReply ExchangeHttp(const HttpRequest& request, const HttpLimits& limits) {
    if (curl::GlobalInit() != CURLE_OK) return NoAnswer("no reply", "the HTTP client could not start");
    const curl::Origin first = curl::OriginOf(request.url);
    if (!first.ok || !IsWebScheme(first.scheme)) {
        return NoAnswer("unreachable", "the server is not an http or https address");
    }
    curl::List headers;
    // libcurl signs every listed header, an emptied one too, which AWS then misses: a signed
    // request's small body never asks for 100-continue anyway.
    bool listOk = request.awsSigV4.empty() ? curl::Append(headers, "Expect:") : true;
    for (const auto& line : request.headers) listOk = listOk && curl::Append(headers, line);
    curl::Easy handle(curl_easy_init());
    if (!listOk || !handle) return NoAnswer("no reply", "out of memory");
    std::string caBlob;
    try {
        caBlob = curl::TrustedCaBlob();
    } catch (const std::exception& e) {
        return NoAnswer("no reply", e.what());
    }

    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    const std::string method = AsciiUpperCase(request.method);
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return NoAnswer("timeout", "time-out after a redirection");
        Exchange exchange;
        exchange.stop = &limits.stop;
        CURL* c = handle.get();
        curl_easy_reset(c);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl::SetSafeTransfer(c, caBlob, static_cast<long>(std::min(limits.connect, left).count()),
                              static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Exchange::OnData);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Exchange::OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl::SetRequestOnHandle(c, request, method);
        const CURLcode code = curl_easy_perform(c);
        if (code != CURLE_OK) {
            // libcurl's words name at most the host; the query never appears in them.
            const std::string text = code == CURLE_ABORTED_BY_CALLBACK ? std::string("the service is stopping")
                                     : *errorBuffer != '\0'          ? std::string(errorBuffer)
                                                                     : std::string(curl_easy_strerror(code));
            return NoAnswer(TransportCode(code), text);
        }
        HttpReply reply;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        reply.body = std::move(exchange.body);
        reply.retryAfter = exchange.retryAfter;
        if (reply.status == 429 && !reply.retryAfter && exchange.rateLimitReset) {
            const long long left = *exchange.rateLimitReset - static_cast<long long>(std::time(nullptr));
            reply.retryAfter = std::chrono::seconds(std::clamp<long long>(left, 0, 24 * 3600));
        }
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (reply.status >= 300 && reply.status <= 399 && location != nullptr && hop < kMaxRedirects) {
            const std::string next = location;
            if (curl::OriginOf(next) != first) return reply;  // a redirection elsewhere is the answer itself
            url = next;
            continue;
        }
        return reply;
    }
}

}  // namespace corvane
