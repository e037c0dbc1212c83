#include "service/public_ip_lookup.h"

#include <curl/curl.h>

#include <mutex>

namespace corvane {

namespace {

constexpr std::size_t kMaxBodyBytes = 1 << 20;

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct PublicIPLookup::Impl {
    LookupTimeouts timeouts;
    std::atomic<bool> stop{false};
    CURL* curl = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    bool tooLarge = false;

    static size_t OnData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        if (self->body.size() + bytes > kMaxBodyBytes) {
            self->tooLarge = true;
            return 0;  // aborts the transfer
        }
        self->body.append(data, bytes);
        return bytes;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Impl*>(user)->stop.load() ? 1 : 0;
    }
};

std::string PublicIPLookupURL(const Hive& hive) {
    try {
        auto value = hive.ReadValue(kSettingsKey, kPublicIPLookupURLValue);
        if (value && (value->type == ValueType::REG_SZ || value->type == ValueType::REG_EXPAND_SZ)) {
            std::string url = StringFromValueData(value->data);
            if (!url.empty()) return url;
        }
    } catch (const std::exception&) {
        // An unreadable hive leaves the page at its default; the lookup reports nothing.
    }
    return kDefaultPublicIPLookupURL;
}

PublicIPLookup::PublicIPLookup(LookupTimeouts timeouts) : impl_(std::make_unique<Impl>()) {
    GlobalInitOnce();
    impl_->timeouts = timeouts;
    impl_->curl = curl_easy_init();
    impl_->headers = curl_slist_append(nullptr, "Accept: text/html, */*");
    if (impl_->curl != nullptr) {
        // The cookie engine stays on for the life of the client, as a browser's would.
        curl_easy_setopt(impl_->curl, CURLOPT_COOKIEFILE, "");
    }
}

PublicIPLookup::~PublicIPLookup() {
    if (impl_->curl != nullptr) curl_easy_cleanup(impl_->curl);
    curl_slist_free_all(impl_->headers);
}

void PublicIPLookup::RequestStop() { impl_->stop = true; }

std::string PublicIPLookup::LookupPublicIPAddress(const std::string& url) {
    Impl& d = *impl_;
    if (d.curl == nullptr || d.headers == nullptr || d.stop) return {};
    CURL* c = d.curl;
    d.body.clear();
    d.tooLarge = false;

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d.headers);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // No proxy, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(d.timeouts.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(d.timeouts.total.count()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    std::string body;
    body.swap(d.body);
    // Anything but a whole 2xx reply (a 3xx included, since redirections are not followed)
    // counts as no answer.
    if (result != CURLE_OK || d.tooLarge || status < 200 || status > 299) return {};
    return body;
}

}  // namespace corvane
