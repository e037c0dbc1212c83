// The updater against real authoritative servers started here: BIND and Knot taking updates
// signed with TSIG, PowerDNS through its HTTP API.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "dns/dns_test_support.h"
#include "support/dns_servers.h"

namespace corvane::test {
namespace {

using Kind = AuthoritativeServer::Kind;
using Values = std::vector<std::pair<std::string, std::string>>;

class RealServerTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        if (!AuthoritativeServer::Available(GetParam())) GTEST_SKIP() << AuthoritativeServer::KindName(GetParam()) << " is not installed";
        server_ = std::make_unique<AuthoritativeServer>(GetParam());
    }

    // The entry "home" for home.example.test at this server; `secret` replaces the right one.
    Values EntryValues(const std::string& secret = {}) const {
        if (GetParam() == Kind::PowerDns) {
            return {{"Protocol", "powerdns"}, {"Hostname", "home.example.test"}, {"Server", server_->ApiUrl()},
                    {"Token", secret.empty() ? AuthoritativeServer::kApiKey : secret}, {"TTL", "60"}};
        }
        return {{"Protocol", "rfc2136"},
                {"Hostname", "home.example.test"},
                {"Server", server_->DnsServer()},
                {"KeyName", "ddns-key"},
                {"KeySecret", secret.empty() ? server_->KeySecret() : secret},
                {"TTL", "60"}};
    }

    std::unique_ptr<AuthoritativeServer> server_;
};

TEST_P(RealServerTest, ChangedAddressReachesTheServerOnceAndIsNotSentAgain) {
    UpdaterBench bench;
    bench.Save("home", EntryValues());

    // The record already holds the address: asked, nothing sent.
    bench.updater().AfterCheck({"192.0.2.1", "", false});
    EXPECT_EQ(*bench.updates, 0) << bench.Events();
    EXPECT_GE(*bench.reads, 1);
    EXPECT_EQ(bench.Stored("home").state.lastAddress, "192.0.2.1");

    const auto started = std::chrono::steady_clock::now();
    bench.updater().AfterCheck({"203.0.113.7", "", false});
    ASSERT_TRUE(WaitUntil([&] { return server_->Dig("home.example.test", "A") == std::vector<std::string>{"203.0.113.7"}; },
                          std::chrono::seconds(30)))
        << bench.Events() << server_->Log();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("%s: from the check to the server answering the new address: %lld ms\n",
                AuthoritativeServer::KindName(GetParam()).c_str(), static_cast<long long>(took.count()));
    EXPECT_EQ(*bench.updates, 1);
    const auto state = bench.Stored("home").state;
    EXPECT_EQ(state.lastAddress, "203.0.113.7");
    EXPECT_EQ(state.lastResult, GetParam() == Kind::PowerDns ? "HTTP 204" : "NOERROR");
    EXPECT_TRUE(state.lastUpdate.has_value());
    EXPECT_EQ(bench.Events().find("after the update"), std::string::npos) << bench.Events();

    // Unchanged: nothing is sent, however often the check runs.
    const int readsBefore = *bench.reads;
    for (int i = 0; i < 3; ++i) bench.updater().AfterCheck({"203.0.113.7", "", false});
    EXPECT_EQ(*bench.updates, 1);
    EXPECT_EQ(*bench.reads, readsBefore);

    // A failed lookup sends and asks nothing, and the record stays.
    bench.updater().AfterCheck({"", "", false});
    EXPECT_EQ(*bench.updates, 1);
    EXPECT_EQ(*bench.reads, readsBefore);
    EXPECT_EQ(server_->Dig("home.example.test", "A"), std::vector<std::string>{"203.0.113.7"});
}

TEST_P(RealServerTest, IPv6RecordFollowsTheIPv6Address) {
    UpdaterBench bench;
    Values values = EntryValues();
    values.push_back({"IPv6", "1"});
    bench.Save("home", values);
    bench.updater().AfterCheck({"192.0.2.1", "2001:db8::7", true});
    EXPECT_EQ(server_->Dig("home.example.test", "AAAA"), std::vector<std::string>{"2001:db8::7"}) << bench.Events();
    EXPECT_EQ(server_->Dig("home.example.test", "A"), std::vector<std::string>{"192.0.2.1"});
    EXPECT_EQ(bench.Stored("home").state.lastIPv6Address, "2001:db8::7");
    EXPECT_EQ(*bench.updates, 1);

    // Without the IPv6 watch the AAAA record is left as it is.
    bench.updater().AfterCheck({"198.51.100.4", "", false});
    EXPECT_EQ(server_->Dig("home.example.test", "A"), std::vector<std::string>{"198.51.100.4"});
    EXPECT_EQ(server_->Dig("home.example.test", "AAAA"), std::vector<std::string>{"2001:db8::7"});
}

TEST_P(RealServerTest, WrongSecretSuspendsTheEntryAndNothingMoreIsSent) {
    UpdaterBench bench;
    const std::string wrong = GetParam() == Kind::PowerDns ? "not-the-key" : "c2VjcmV0IHRoYXQgaXMgbm90IHRoZSBrZXkgYXQgYWxs";
    bench.Save("home", EntryValues(wrong));
    bench.updater().AfterCheck({"203.0.113.9", "", false});
    const std::string events = bench.Events();
    ASSERT_EQ(bench.events.size(), 1u) << events;
    EXPECT_EQ(bench.events[0].type, EventType::Error);
    EXPECT_NE(events.find("DNS entry home (home.example.test) is suspended until its settings change"), std::string::npos)
        << events;
    if (GetParam() == Kind::PowerDns) {
        EXPECT_NE(events.find("HTTP 401"), std::string::npos) << events;
    } else {
        EXPECT_TRUE(events.find("BADSIG") != std::string::npos || events.find("NOTAUTH") != std::string::npos) << events;
    }
    EXPECT_EQ(events.find(wrong), std::string::npos);
    EXPECT_EQ(bench.Stored("home").state.lastResult.rfind("suspended: ", 0), 0u);

    const int sent = *bench.updates + *bench.reads;
    for (const char* address : {"203.0.113.9", "203.0.113.10"}) bench.updater().AfterCheck({address, "", false});
    EXPECT_EQ(*bench.updates + *bench.reads, sent);
    EXPECT_EQ(bench.events.size(), 1u) << bench.Events();
    EXPECT_EQ(server_->Dig("home.example.test", "A"), std::vector<std::string>{"192.0.2.1"});

    // The right secret ends the suspension.
    bench.Save("home", EntryValues(), false);
    bench.updater().AfterCheck({"203.0.113.10", "", false});
    EXPECT_EQ(server_->Dig("home.example.test", "A"), std::vector<std::string>{"203.0.113.10"}) << bench.Events();
}

// Nothing listening, and a lookup page that is no update service: passing faults, tried again.
TEST(UnreachableServerTest, IsRetriedAndNeverSuspended) {
    UpdaterBench bench;
    const std::string port = std::to_string(FreeLoopbackPort());
    bench.Save("dns", {{"Protocol", "rfc2136"}, {"Hostname", "home.example.test"}, {"Server", "127.0.0.1:" + port},
                       {"KeyName", "ddns-key"}, {"KeySecret", "c2VjcmV0"}});
    bench.Save("web", {{"Protocol", "dyndns2"}, {"Hostname", "home.example.test"}, {"Server", "http://127.0.0.1:" + port},
                       {"Username", "u"}, {"Password", "p"}});
    bench.updater().AfterCheck({"203.0.113.7", "", false});
    ASSERT_EQ(bench.events.size(), 2u) << bench.Events();
    for (const auto& event : bench.events) {
        EXPECT_EQ(event.type, EventType::Warning);
        EXPECT_NE(event.text.find("tried again at a later check"), std::string::npos) << event.text;
    }
    EXPECT_EQ(bench.Stored("web").state.lastResult, "retrying: connection refused");
    EXPECT_EQ(bench.Stored("dns").state.lastResult.rfind("retrying: ", 0), 0u);
    bench.now += 60;
    const int tries = *bench.updates + *bench.reads;
    bench.updater().AfterCheck({"203.0.113.7", "", false});
    EXPECT_GT(*bench.updates + *bench.reads, tries);
    EXPECT_EQ(bench.events.size(), 2u);  // no new warning within the hour
}

INSTANTIATE_TEST_SUITE_P(Servers, RealServerTest, ::testing::Values(Kind::Bind, Kind::Knot, Kind::PowerDns),
                         [](const auto& info) { return AuthoritativeServer::KindName(info.param); });

}  // namespace
}  // namespace corvane::test
