// The HTTP protocols against fake Cloudflare, dyndns2 and DuckDNS services: the exact requests,
// the authentication, what is kept and created, and what each class of answer does.
#include <gtest/gtest.h>

#include <algorithm>

#include "dns/dns_test_support.h"
#include "support/dns_update_service.h"

namespace corvane::test {
namespace {

using nlohmann::json;
using Values = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kCloudflareToken = "cf-token-9f8e7d";
constexpr const char* kDynPassword = "dyn-password-4c3b";
constexpr const char* kDuckToken = "duck-token-1a2b";

json Services() {
    return {{"cloudflare",
             {{"token", kCloudflareToken},
              {"zones", {{{"id", "zone-1"}, {"name", "example.org"}}}},
              {"records",
               {{{"id", "rec-1"}, {"zone_id", "zone-1"}, {"type", "A"}, {"name", "home.example.org"},
                 {"content", "192.0.2.1"}, {"ttl", 120}, {"proxied", true}}}}}},
            {"dyndns2",
             {{"users", {{"user@example.org", kDynPassword}}},
              {"hosts", {{"home.example.org", {{"owner", "user@example.org"}, {"ip", "192.0.2.1"}}}}}}},
            {"duckdns", {{"token", kDuckToken}, {"domains", {{"myhome", {{"ip", ""}, {"ipv6", ""}}}}}}}};
}

class ServicesTest : public ::testing::Test {
protected:
    ServicesTest() : service_(Services()) {}

    void SaveCloudflare(const std::string& token = kCloudflareToken, const std::string& name = "cf") {
        bench_.Save(name, {{"Protocol", "cloudflare"}, {"Hostname", "home.example.org"},
                           {"Server", service_.Url("/client/v4")}, {"Token", token}});
    }
    void SaveDyndns2(const std::string& password = kDynPassword, const Values& extra = {},
                     const std::string& name = "dyn") {
        Values values{{"Protocol", "dyndns2"}, {"Hostname", "home.example.org"}, {"Server", service_.Url()},
                      {"Username", "user@example.org"}, {"Password", password}};
        values.insert(values.end(), extra.begin(), extra.end());
        bench_.Save(name, values);
    }
    void SaveDuck(const std::string& token = kDuckToken, const Values& extra = {}, const std::string& name = "duck") {
        Values values{{"Protocol", "duckdns"}, {"Hostname", "myhome"}, {"Server", service_.Url()}, {"Token", token}};
        values.insert(values.end(), extra.begin(), extra.end());
        bench_.Save(name, values);
    }
    void Check(const std::string& ipv4, const std::string& ipv6 = "") { bench_.updater().AfterCheck({ipv4, ipv6, !ipv6.empty()}); }
    // No secret in the event log or the entries' state.
    void ExpectNoSecretShown() {
        for (const char* secret : {kCloudflareToken, kDynPassword, kDuckToken, "wrong-secret"}) {
            EXPECT_EQ(bench_.Events().find(secret), std::string::npos) << secret;
            for (const auto& stored : dns::ReadEntries(bench_.hive(), bench_.protector())) {
                EXPECT_EQ(stored.state.lastResult.find(secret), std::string::npos);
            }
            EXPECT_EQ(ReadFile(bench_.hive().Path()).find(secret), std::string::npos) << secret;
        }
    }
    json CloudflareRecord(std::size_t index = 0) { return service_.State()["cloudflare"]["records"][index]; }

    FakeUpdateService service_;
    UpdaterBench bench_;
};

TEST_F(ServicesTest, CloudflareChangesOnlyTheContentOfTheExistingRecord) {
    SaveCloudflare();
    Check("203.0.113.7");
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 3u) << bench_.Events();
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/client/v4/zones?name=example.org");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path, "/client/v4/zones/zone-1/dns_records?type=A&name=home.example.org");
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].path, "/client/v4/zones/zone-1/dns_records/rec-1");
    EXPECT_EQ(json::parse(requests[2].body), (json{{"content", "203.0.113.7"}}));
    EXPECT_EQ(requests[2].Header("Content-Type"), "application/json");
    for (const auto& r : requests) EXPECT_EQ(r.Header("Authorization"), std::string("Bearer ") + kCloudflareToken);

    const json record = CloudflareRecord();
    EXPECT_EQ(record["content"], "203.0.113.7");
    EXPECT_EQ(record["ttl"], 120);
    EXPECT_EQ(record["proxied"], true);
    EXPECT_EQ(bench_.Stored("cf").state.lastResult, "HTTP 200");

    // The zone and record ids are kept: a change is one request.
    Check("203.0.113.7");
    Check("203.0.113.8");
    ASSERT_EQ(service_.Requests().size(), 4u);
    EXPECT_EQ(service_.Requests()[3].method, "PATCH");
    ExpectNoSecretShown();
}

TEST_F(ServicesTest, CloudflareCreatesAMissingRecordAndFindsTheZoneFromTheName) {
    json state = Services();
    state["cloudflare"]["records"] = json::array();
    service_.SetState(state);
    bench_.Save("cf", {{"Protocol", "cloudflare"}, {"Hostname", "deep.home.example.org"},
                       {"Server", service_.Url("/client/v4")}, {"Token", kCloudflareToken}, {"TTL", "1"}});
    Check("203.0.113.7");
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 4u) << bench_.Events();
    EXPECT_EQ(requests[0].path, "/client/v4/zones?name=home.example.org");  // no such zone
    EXPECT_EQ(requests[1].path, "/client/v4/zones?name=example.org");
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(requests[3].path, "/client/v4/zones/zone-1/dns_records");
    EXPECT_EQ(json::parse(requests[3].body), (json{{"type", "A"}, {"name", "deep.home.example.org"},
                                                   {"content", "203.0.113.7"}, {"ttl", 1}, {"proxied", false}}));
    EXPECT_EQ(CloudflareRecord()["content"], "203.0.113.7");
}

TEST_F(ServicesTest, CloudflareRecordDeletedMeanwhileIsCreatedAgain) {
    SaveCloudflare();
    Check("203.0.113.7");
    json state = service_.State();
    state["cloudflare"]["records"] = json::array();
    service_.SetState(state);
    Check("203.0.113.8");
    const auto requests = service_.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.back().method, "POST") << bench_.Events();
    EXPECT_EQ(CloudflareRecord()["content"], "203.0.113.8");
    EXPECT_EQ(bench_.Stored("cf").state.lastResult, "HTTP 200");
}

TEST_F(ServicesTest, CloudflareWithDuplicateRecordsUpdatesTheFirstAndWarnsOnce) {
    json state = Services();
    json second = state["cloudflare"]["records"][0];
    second["id"] = "rec-2";
    second["content"] = "192.0.2.2";
    state["cloudflare"]["records"].push_back(second);
    service_.SetState(state);
    SaveCloudflare();
    Check("203.0.113.7");
    Check("203.0.113.8");
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 4u) << bench_.Events();
    for (const std::size_t i : {2u, 3u}) {
        EXPECT_EQ(requests[i].method, "PATCH");
        EXPECT_EQ(requests[i].path, "/client/v4/zones/zone-1/dns_records/rec-1");
    }
    EXPECT_EQ(CloudflareRecord(0)["content"], "203.0.113.8");
    EXPECT_EQ(CloudflareRecord(1)["content"], "192.0.2.2");  // left as it was
    std::vector<std::string> warnings;
    for (const auto& e : bench_.events) {
        if (e.type == EventType::Warning) warnings.push_back(e.text);
    }
    ASSERT_EQ(warnings.size(), 1u) << bench_.Events();
    EXPECT_EQ(warnings[0], "DNS entry cf (home.example.org): the server holds 2 A records for the name; only the first "
                           "is updated, the others keep their addresses until you delete them.");

    // Read again after a failure, the warning is not repeated; after an edit it is.
    json failing = service_.State();
    failing["forced"] = {{{"status", 502}, {"body", "bad gateway"}}};
    service_.SetState(failing);
    Check("203.0.113.9");
    failing.erase("forced");
    service_.SetState(failing);
    bench_.now += 3600;
    Check("203.0.113.9");
    EXPECT_EQ(CloudflareRecord(0)["content"], "203.0.113.9") << bench_.Events();
    const auto told = [&] {
        return std::count_if(bench_.events.begin(), bench_.events.end(),
                             [](const LoggedEvent& e) { return e.text.find("2 A records") != std::string::npos; });
    };
    EXPECT_EQ(told(), 1);
    bench_.Save("cf", {{"TTL", "600"}}, false);
    Check("203.0.113.9");
    EXPECT_EQ(told(), 2);
}

// One row per answer class, for each HTTP protocol: the forced answer, what the event log gets,
// and when the next request may go.
TEST_F(ServicesTest, EachAnswerClassOfEachService) {
    struct Case {
        std::string protocol;
        json forced;
        std::string lastResult;
        long long quietSeconds;  // -1: suspended
    };
    const json cfDenied = {{"success", false}, {"errors", {{{"code", 10000}, {"message", "Authentication error"}}}},
                           {"messages", json::array()}, {"result", nullptr}};
    const std::vector<Case> cases{
        {"cloudflare", {{"status", 403}, {"body", cfDenied.dump()}}, "suspended: cloudflare 10000", -1},
        {"cloudflare", {{"status", 429}, {"headers", {{"Retry-After", "900"}}}, {"body", "{}"}}, "retrying: HTTP 429", 900},
        {"cloudflare", {{"status", 429}, {"body", "{}"}}, "retrying: HTTP 429", 300},
        {"cloudflare", {{"status", 502}, {"body", "bad gateway"}}, "retrying: HTTP 502", 0},
        {"dyndns2", {{"status", 200}, {"body", "nohost"}}, "suspended: nohost", -1},
        {"dyndns2", {{"status", 200}, {"body", "abuse"}}, "suspended: abuse", -1},
        {"dyndns2", {{"status", 200}, {"body", "911"}}, "retrying: 911", 1800},
        {"dyndns2", {{"status", 200}, {"body", "dnserr"}}, "retrying: dnserr", 1800},
        {"dyndns2", {{"status", 200}, {"body", ""}}, "retrying: no reply", 0},
        {"dyndns2", {{"status", 503}, {"body", "down"}}, "retrying: HTTP 503", 0},
        {"duckdns", {{"status", 200}, {"body", "KO"}}, "suspended: KO", -1},
        {"duckdns", {{"status", 500}, {"body", ""}}, "retrying: HTTP 500", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol + " " + c.forced.dump());
        json state = Services();
        state["forced"] = {c.forced};
        service_.SetState(state);
        for (const auto& stored : dns::ReadEntries(bench_.hive(), bench_.protector())) dns::RemoveEntry(bench_.hive(), stored.entry.name);
        bench_.events.clear();
        const std::string name = "case" + std::to_string(&c - cases.data());
        if (c.protocol == "cloudflare") SaveCloudflare(kCloudflareToken, name);
        if (c.protocol == "dyndns2") SaveDyndns2(kDynPassword, {}, name);
        if (c.protocol == "duckdns") SaveDuck(kDuckToken, {}, name);

        const std::size_t before = service_.Requests().size();
        Check("203.0.113.7");
        EXPECT_EQ(service_.Requests().size(), before + 1);
        EXPECT_EQ(bench_.Stored(name).state.lastResult, c.lastResult);
        ASSERT_EQ(bench_.events.size(), 1u) << bench_.Events();
        EXPECT_EQ(bench_.events[0].type, c.quietSeconds < 0 ? EventType::Error : EventType::Warning);
        if (c.quietSeconds < 0) {
            bench_.now += 7 * 24 * 3600;
            Check("203.0.113.8");
            EXPECT_EQ(service_.Requests().size(), before + 1);
        } else {
            if (c.quietSeconds > 0) {
                bench_.now += c.quietSeconds - 1;
                Check("203.0.113.7");
                EXPECT_EQ(service_.Requests().size(), before + 1);
            }
            bench_.now += 1;
            Check("203.0.113.7");
            EXPECT_GT(service_.Requests().size(), before + 1);
            EXPECT_EQ(bench_.Stored(name).state.lastAddress, "203.0.113.7") << bench_.Events();
        }
    }
    ExpectNoSecretShown();
}

TEST_F(ServicesTest, Dyndns2SendsTheExactRequestOnceAndBothFamiliesTogether) {
    SaveDyndns2(kDynPassword, {{"IPv6", "1"}});
    Check("203.0.113.7", "2001:db8::7");
    auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/nic/update?hostname=home.example.org&myip=203.0.113.7,2001:db8::7");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic dXNlckBleGFtcGxlLm9yZzpkeW4tcGFzc3dvcmQtNGMzYg==");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Corvane/" CORVANE_VERSION);
    EXPECT_EQ(service_.State()["dyndns2"]["hosts"]["home.example.org"]["ip"], "203.0.113.7,2001:db8::7");
    EXPECT_EQ(bench_.Stored("dyn").state.lastResult, "good");

    // Unchanged: never sent again (services block clients that repeat).
    for (int i = 0; i < 3; ++i) Check("203.0.113.7", "2001:db8::7");
    EXPECT_EQ(service_.Requests().size(), 1u);

    // Update Now sends the same address; "nochg" is a success.
    EXPECT_EQ(bench_.updater().UpdateNow("dyn", {"203.0.113.7", "2001:db8::7", true}).code, "nochg");
    EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(ServicesTest, Dyndns2WrongPasswordIsSuspendedWithoutShowingIt) {
    SaveDyndns2("wrong-secret");
    Check("203.0.113.7");
    EXPECT_EQ(bench_.Stored("dyn").state.lastResult, "suspended: HTTP 401");
    EXPECT_NE(bench_.Events().find("the token or password is wrong"), std::string::npos) << bench_.Events();
    Check("203.0.113.8");
    EXPECT_EQ(service_.Requests().size(), 1u);
    ExpectNoSecretShown();
}

TEST_F(ServicesTest, DuckDnsSendsBothAddressesAndNeverAnEmptyOne) {
    SaveDuck(kDuckToken, {{"IPv6", "1"}});
    Check("203.0.113.7", "2001:db8::7");
    Check("203.0.113.8");  // the IPv6 watch is off now: only the A record
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, std::string("/update?domains=myhome&token=") + kDuckToken + "&ip=203.0.113.7&ipv6=2001:db8::7");
    EXPECT_EQ(requests[1].path, std::string("/update?domains=myhome&token=") + kDuckToken + "&ip=203.0.113.8");
    EXPECT_EQ(bench_.Stored("duck").state.lastResult, "OK");

    dns::RemoveEntry(bench_.hive(), "duck");
    SaveDuck("wrong-secret");
    Check("203.0.113.9");
    EXPECT_EQ(bench_.Stored("duck").state.lastResult, "suspended: KO");
    ExpectNoSecretShown();
}

}  // namespace
}  // namespace corvane::test
