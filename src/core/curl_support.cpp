/*
 * Wraps the parts of libcurl that HTTP clients share: global setup, header lists, trusted
 * certificates, URL origins and common transfer options. The text from TrustedCaBlob is passed to
 * SetSafeTransfer, which applies it to the handle through UseCaBlob. Redirections are left to the
 * caller, who can compare OriginOf results to decide.
 */
#include "core/curl_support.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/environment.h"
#include "core/text_rules.h"

namespace corvane::curl {

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::string SystemBundlePath() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // The version struct has grown over time, so age must be checked before cainfo is read; an
    // older libcurl may not have the field.
    if (info && info->age >= CURLVERSION_EIGHTH && info->cainfo && *info->cainfo) return info->cainfo;
    return kSystemBundle;
}

}  // namespace

CURLcode GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    // Other threads wait here until the first call is done. A failure is kept too and not tried
    // again.
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result;
}

bool Append(List& list, const std::string& line) {
    // For a non-empty list this returns the same head, so the old pointer is released before
    // reset, which would otherwise free the list it is to keep. On failure the list stays as it
    // was.
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

std::string TrustedCaBlob() {
    const auto extra = env::CaBundle();
    if (!extra) return {};
    const auto extraPem = ReadWholeFile(extra->string());
    if (!extraPem) throw std::runtime_error("The CA file " + extra->string() + " cannot be read.");
    std::string blob = ReadWholeFile(SystemBundlePath()).value_or(std::string());
    // Keeps the last END line of one file and the first BEGIN line of the next from running
    // together.
    if (!blob.empty() && blob.back() != '\n') blob += '\n';
    return blob + *extraPem;
}

void UseCaBlob(CURL* handle, const std::string& blob) {
    if (blob.empty()) return;
    curl_blob data{const_cast<char*>(blob.data()), blob.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &data);
}

Origin OriginOf(const std::string& url) {
    Origin origin;
    Url handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return origin;
    const auto get = [&](CURLUPart part, unsigned flags, std::string& into) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), part, &text, flags) != CURLUE_OK) return false;
        into = AsciiLowerCase(text);
        curl_free(text);
        return true;
    };
    // Stops at the first part that fails, so the fields are to be used only when ok is true. An
    // https URL without a port gives "443".
    origin.ok = get(CURLUPART_SCHEME, 0, origin.scheme) && get(CURLUPART_HOST, 0, origin.host) &&
                get(CURLUPART_PORT, CURLU_DEFAULT_PORT, origin.port);
    return origin;
}

void SetSafeTransfer(CURL* handle, const std::string& caBlob, long connectMs, long totalMs) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // Keeps libcurl from using signals for time-outs, which do not go well with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    UseCaBlob(handle, caBlob);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, totalMs);
}

}  // namespace corvane::curl
