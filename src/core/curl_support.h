#pragma once
// Small owners for libcurl handles and the trust store that every TLS client here uses.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace corvane::curl {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// curl_global_init once per process; the result of that one call.
CURLcode GlobalInit();

// Appends one line to a header list; false when libcurl is out of memory.
bool Append(List& list, const std::string& line);

// The system's CA bundle followed by the extra file of env::CaBundle(), for CURLOPT_CAINFO_BLOB;
// empty when no extra file is set (libcurl then uses the system's store as it is). Throws
// std::runtime_error "The CA file <path> cannot be read." when the extra file is unreadable.
std::string TrustedCaBlob();

// Sets CURLOPT_CAINFO_BLOB from a non-empty TrustedCaBlob() (copied by libcurl).
void UseCaBlob(CURL* handle, const std::string& blob);

// Scheme, host and port of a URL in lower case (the port filled in from the scheme); what a
// redirection must keep to be followed.
struct Origin {
    std::string scheme, host, port;
    bool ok = false;  // the URL could be read
    bool operator==(const Origin&) const = default;
};
Origin OriginOf(const std::string& url);

// What every request here does: http and https only, no redirection followed by libcurl, no
// proxy, verified certificates and host names with the trust store of caBlob, and the limits.
void SetSafeTransfer(CURL* handle, const std::string& caBlob, long connectMs, long totalMs);

}  // namespace corvane::curl
