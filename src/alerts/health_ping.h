#pragma once
// The ping that tells a monitor the service is alive, after every check: an Uptime Kuma push
// monitor (a URL whose path holds /api/push/) or a healthchecks.io check (any other URL).
#include <chrono>
#include <string>
#include <string_view>

#include "core/http_request.h"
#include "core/settings_table.h"

namespace corvane {

// Ping and its retries of redirections together never take longer.
inline constexpr std::chrono::seconds kHealthPingTime{10};
// healthchecks.io keeps up to 10,000 bytes of a ping's body on a server of its own.
inline constexpr std::size_t kHealthPingReasonBytes = 10'000;

bool IsUptimeKumaURL(std::string_view url);

// Throws NotifyURLError when the URL is not an http or https address with a host; the reason
// never quotes it.
void CheckHealthCheckURL(std::string_view url);

// A check that found an address (good), or a lookup that failed with these reasons:
//   Uptime Kuma   GET the URL with status=up&msg=OK, or status=down&msg=<reasons>
//   healthchecks  GET the URL; or POST <URL>/fail with the reasons as a text body
HttpRequest HealthPingRequest(std::string_view url, bool good, std::string_view reasons);

// Sends the ping within kHealthPingTime (or the limits' own total when shorter). Never throws.
HttpResult SendHealthPing(std::string_view url, bool good, std::string_view reasons, HttpLimits limits = {});

}  // namespace corvane
