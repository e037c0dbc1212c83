#include "alerts/health_ping.h"

#include <gtest/gtest.h>

#include <string>

#include "push/notify_url.h"
#include "support/expected_request.h"

namespace corvane {
namespace {

using test::ExpectedRequest;
using test::ExpectRequest;

TEST(HealthPing, UptimeKumaAndHealthchecksForms) {
    struct Case {
        std::string url;
        bool good;
        ExpectedRequest request;
    } cases[] = {
        {"https://kuma.example:3001/api/push/SECRET?status=up&msg=OK&ping=", true,
         {"GET", "https://kuma.example:3001/api/push/SECRET?ping=&status=up&msg=OK", {}, ""}},
        {"https://kuma.example/api/push/SECRET", false,
         {"GET", "https://kuma.example/api/push/SECRET?status=down&msg=page%201%3A%20time-out", {}, ""}},
        {"https://hc-ping.com/0b5e5ef8-1111-2222-3333-444444444444", true,
         {"GET", "https://hc-ping.com/0b5e5ef8-1111-2222-3333-444444444444", {}, ""}},
        {"https://hc.example/ping/KEY/slug/?create=1", false,
         {"POST", "https://hc.example/ping/KEY/slug/fail?create=1", {"Content-Type: text/plain; charset=utf-8"},
          "page 1: time-out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ExpectRequest(HealthPingRequest(c.url, c.good, "page 1: time-out"), c.request);
    }
    EXPECT_EQ(HealthPingRequest("https://hc.example/x", false, std::string(20000, 'a') + "END").body.size(),
              kHealthPingReasonBytes);
    for (const std::string bad : {"ftp://hc.example/x", "https://u:SECRET@hc.example/x", "SECRET", "https:///x"}) {
        EXPECT_THROW(CheckHealthCheckURL(bad), NotifyURLError) << bad;
    }
}

}  // namespace
}  // namespace corvane
