/*
 * Builds and sends the ping that tells a monitor how a check went. SendHealthPing tests the
 * address first, shortens the time limits, then lets HealthPingRequest choose the form of the
 * request from the URL and passes it to SendHttpRequest. A refused address comes back as a failed
 * result and nothing is sent.
 */
#include "alerts/health_ping.h"

#include <algorithm>

#include "push/notify_url.h"
#include "core/setting_rules.h"
#include "core/text_rules.h"

namespace corvane {

namespace {

constexpr std::size_t kKumaMessageBytes = 250;

struct SplitURL {
    std::string beforeQuery;
    std::string query;  // without "?"
};

// Cuts at the first "?" and leaves later ones in the query: "a?b?c" gives "a" and "b?c".
SplitURL Split(std::string_view url) {
    const auto question = url.find('?');
    if (question == std::string_view::npos) return {std::string(url), {}};
    return {std::string(url.substr(0, question)), std::string(url.substr(question + 1))};
}

// The query without the items named.
std::string Without(std::string_view query, std::initializer_list<std::string_view> names) {
    std::string kept;
    // end is the query's size when no "&" is left, so start then moves one past the size and ends
    // the loop.
    for (std::size_t start = 0; start <= query.size();) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        // An item without "=" is its own key, so a bare "msg" is dropped as well.
        const std::string_view key = item.substr(0, item.find('='));
        if (std::any_of(names.begin(), names.end(), [&](std::string_view n) { return EqualsIgnoringCase(n, key); }))
            continue;
        kept += (kept.empty() ? "" : "&") + std::string(item);
    }
    return kept;
}

}  // namespace

bool IsUptimeKumaURL(std::string_view url) {
    const auto path = Split(url).beforeQuery;
    const auto schemeEnd = path.find("://");
    // The search starts behind "://", so the slashes of the scheme are not taken for the start of
    // the path.
    const auto pathStart = path.find('/', schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    return pathStart != std::string::npos && path.find("/api/push/", pathStart) != std::string::npos;
}

void CheckHealthCheckURL(std::string_view text) {
    const NotifyURL url = ParseNotifyURLText(text);
    if (!IsWebScheme(url.scheme)) throw NotifyURLError("it does not start with http:// or https://");
    if (url.host.empty()) throw NotifyURLError("it names no server");
    if (url.user || url.password) throw NotifyURLError("a user name or password before @ is not sent to a monitor");
}

HttpRequest HealthPingRequest(std::string_view url, bool good, std::string_view reasons) {
    HttpRequest request;
    const SplitURL parts = Split(url);
    if (IsUptimeKumaURL(url)) {
        // The URL's own status and msg go, so each is sent once: "status=up&ping=5" becomes
        // "ping=5&status=down&msg=..." for a failed lookup. The reasons are cut before they are
        // encoded, so the cut cannot split a percent escape.
        std::string query = Without(parts.query, {"status", "msg"});
        query += std::string(query.empty() ? "" : "&") + "status=" + (good ? "up" : "down") +
                 "&msg=" + (good ? std::string("OK") : UrlEncode(reasons.substr(0, kKumaMessageBytes)));
        request.method = "GET";
        request.url = parts.beforeQuery + "?" + query;
        return request;
    }
    if (good) {
        request.method = "GET";
        request.url = std::string(url);
        return request;
    }
    // Trailing slashes go and the query moves behind the new path end: "/id/?a=1" becomes
    // "/id/fail?a=1".
    std::string base = parts.beforeQuery;
    while (base.ends_with("/")) base.pop_back();
    request.method = "POST";
    request.url = base + "/fail" + (parts.query.empty() ? "" : "?" + parts.query);
    request.headers.push_back(std::string("Content-Type: ") + kPlainTextContentType);
    // The end of the text tells most; a monitor keeps the start of a body that is too long.
    request.body = std::string(reasons.size() > kHealthPingReasonBytes ? reasons.substr(reasons.size() - kHealthPingReasonBytes)
                                                                       : reasons);
    return request;
}

HttpResult SendHealthPing(std::string_view url, bool good, std::string_view reasons, HttpLimits limits) {
    try {
        CheckHealthCheckURL(url);
    } catch (const NotifyURLError& e) {
        return Failed({}, "the health check address " + NotifyURLForDisplay(url) + " is refused: " + e.what());
    }
    // The total is cut first because it bounds the connect time: a total of 30 s and a connect
    // limit of 15 s both become 10 s.
    limits.total = std::min<std::chrono::milliseconds>(limits.total, kHealthPingTime);
    limits.connect = std::min(limits.connect, limits.total);
    return SendHttpRequest(HealthPingRequest(url, good, reasons), limits);
}

}  // namespace corvane
