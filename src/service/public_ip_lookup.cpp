/*
 * Fetches a page with one libcurl handle that lives as long as the client, and hands back the body
 * or the reason for having none. The constructor sets up the handle and the header list; each
 * fetch sets the request options anew and runs the transfer in the caller's thread. Meanwhile two
 * static callbacks work on the shared Impl: one gathers the body up to a limit, the other watches
 * the stop flag, which another thread may set. Once set, that flag makes every later fetch return
 * at once.
 */
#include "service/public_ip_lookup.h"

#include <curl/curl.h>

#include "core/curl_support.h"

namespace corvane {

namespace {

constexpr std::size_t kMaxBodyBytes = 1 << 20;

}  // namespace

struct PublicIPLookup::Impl {
    LookupTimeouts timeouts;
    std::atomic<bool> stop{false};
    curl::Easy curl;
    curl::List headers;
    std::string body;
    bool tooLarge = false;

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        // A reply of exactly 1,048,576 bytes still passes; one byte more sets the flag. libcurl
        // itself reports only a write error, so the flag is what tells FetchPage the real cause.
        if (self->body.size() + bytes > kMaxBodyBytes) {
            self->tooLarge = true;
            return 0;  // aborts the transfer
        }
        self->body.append(data, bytes);
        return bytes;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
        return static_cast<Impl*>(user)->stop.load() ? 1 : 0;
    }
};

PublicIPLookup::PublicIPLookup(LookupTimeouts timeouts) : impl_(std::make_unique<Impl>()) {
    curl::GlobalInit();
    impl_->timeouts = timeouts;
    // A null handle is not reported here; FetchPage answers it with a failure.
    impl_->curl.reset(curl_easy_init());
    curl::Append(impl_->headers, "Accept: text/html, */*");
    if (impl_->curl) {
        // The cookie engine stays on for the life of the client, as a browser's would.
        curl_easy_setopt(impl_->curl.get(), CURLOPT_COOKIEFILE, "");
    }
}

PublicIPLookup::~PublicIPLookup() = default;

void PublicIPLookup::RequestStop() { impl_->stop = true; }

std::string PublicIPLookup::LookupPublicIPAddress(const std::string& url) {
    PageAnswer answer = FetchPage(url);
    // A 2xx reply with an empty body looks the same here as a failure; only FetchPage tells them
    // apart.
    return answer.ok ? std::move(answer.body) : std::string();
}

PageAnswer PublicIPLookup::FetchPage(const std::string& url, LookupNetwork network) {
    Impl& d = *impl_;
    PageAnswer answer;
    if (d.stop) {
        answer.stopped = true;
        answer.failure = "stopped";
        return answer;
    }
    if (!d.curl || !d.headers) {
        answer.failure = "the HTTP client could not be created";
        return answer;
    }
    CURL* c = d.curl.get();
    d.body.clear();
    d.tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl keeps a pointer to this list, not a copy, so the list has to outlive the transfer;
    // Impl owns it.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d.headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // No proxy, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // A connection kept from an earlier check may still leave through the uplink that was in
    // use then (or a VPN that has gone since): each lookup asks over the network as it is now.
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    // Keeps libcurl from using signals for its time-outs, which do not suit a process with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.timeouts.connect.count()));
    // The total includes connecting: with the defaults, 8 s spent there leave 12 s of the 20 s for
    // the rest.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(d.timeouts.total.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &d);
    // libcurl calls the progress callback only with NOPROGRESS off; without this line a stop would
    // not reach a running transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Set in both cases because the handle keeps its options: an IPv6-only fetch would otherwise
    // bind the next one too.
    curl_easy_setopt(c, CURLOPT_IPRESOLVE,
                     network == LookupNetwork::IPv6Only ? CURL_IPRESOLVE_V6 : CURL_IPRESOLVE_WHATEVER);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    CURLcode result = curl_easy_perform(c);
    // errorText lives on this stack frame, and the handle outlives it.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    answer.body.swap(d.body);
    // Anything but a whole 2xx reply (a 3xx included, since redirections are not followed)
    // counts as no answer.
    if (d.tooLarge) {
        // Tested before result, because the refused write leaves an error there as well.
        answer.failure = "reply over 1 MiB";
    } else if (result == CURLE_ABORTED_BY_CALLBACK && d.stop) {
        answer.stopped = true;
        answer.failure = "stopped";
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        answer.failure = "time-out (" + std::string(errorText[0] ? errorText : curl_easy_strerror(result)) + ")";
    } else if (result != CURLE_OK) {
        answer.failure = errorText[0] ? errorText : curl_easy_strerror(result);
    } else if (status < 200 || status > 299) {
        answer.failure = "HTTP status " + std::to_string(status);
    } else {
        answer.ok = true;
        return answer;
    }
    // A failed fetch may have gathered part of a body or an error page; the caller gets none of
    // it.
    answer.body.clear();
    return answer;
}

}  // namespace corvane
