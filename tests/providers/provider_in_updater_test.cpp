// A record-API provider under the real updater: the record read at the start is the one
// changed (no second lookup), an address in place sends nothing, and the next change looks the
// record up again.
#include <gtest/gtest.h>

#include "dns/dns_test_support.h"
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

TEST(ProviderInUpdater, ReadOnceChangeOnlyWhatDiffersLookAgainAfterAChange) {
    LookupPage page;
    const std::string list = R"({"records":[{"id":"b2","type":"A","name":"www","data":"192.0.2.1","ttl":900}]})";
    page.SetScript({Reply(200, list), Reply(204, ""), Reply(200, list), Reply(204, "")});
    UpdaterBench bench;
    bench.Save("v", {{"Protocol", "vultr"}, {"Hostname", "www.example.com"}, {"Server", page.Url("/v2")}, {"Token", "vultr-key"}});

    bench.updater().AfterCheck({"203.0.113.7", "", false});
    bench.updater().AfterCheck({"203.0.113.7", "", false});
    ASSERT_EQ(page.RequestCount(), 2u) << bench.Events();
    EXPECT_EQ(bench.Stored("v").state.lastAddress, "203.0.113.7");
    EXPECT_EQ(bench.Stored("v").state.lastResult, "HTTP 204");

    bench.updater().AfterCheck({"203.0.113.8", "", false});
    const auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 4u) << bench.Events();
    const std::vector<std::string> methods{requests[0].method, requests[1].method, requests[2].method, requests[3].method};
    EXPECT_EQ(methods, (std::vector<std::string>{"GET", "PATCH", "GET", "PATCH"}));
    EXPECT_EQ(requests[3].body, R"({"data":"203.0.113.8"})");
    EXPECT_EQ(bench.Events().find("vultr-key"), std::string::npos);
}

}  // namespace
}  // namespace corvane::test
