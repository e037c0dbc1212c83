// When the updater sends, what it keeps, and what each class of answer does to an entry, with a
// scripted client in place of a server.
#include <gtest/gtest.h>

#include <deque>

#include "core/address_scope.h"
#include "dns/dns_test_support.h"

namespace corvane::test {
namespace {

using dns::Answer;
using dns::AnswerKind;
using Values = std::vector<std::pair<std::string, std::string>>;

// What the scripted server holds and answers.
struct Script {
    bool canRead = false;
    std::vector<std::string> heldA;        // the A record as the server holds it
    bool keepsUpdates = true;              // an accepted update changes heldA
    std::deque<Answer> answers;            // for the next updates; then "good"
    std::vector<dns::WantedAddresses> sent;
};

class ScriptedClient final : public dns::RecordClient {
public:
    explicit ScriptedClient(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    bool CanRead() const override { return script_->canRead; }
    dns::RecordRead Read(dns::RecordType) override { return {dns::ClassifyAnswer("NOERROR"), script_->heldA}; }
    Answer Update(const dns::WantedAddresses& wanted) override {
        script_->sent.push_back(wanted);
        Answer answer = dns::ClassifyAnswer("good");
        if (!script_->answers.empty()) {
            answer = script_->answers.front();
            script_->answers.pop_front();
        }
        if (answer.kind == AnswerKind::Success && script_->keepsUpdates && !wanted.ipv4.empty()) script_->heldA = {wanted.ipv4};
        return answer;
    }

private:
    std::shared_ptr<Script> script_;
};

class UpdaterTest : public ::testing::Test {
protected:
    UpdaterTest()
        : bench_([this](const dns::Entry&) { return std::make_unique<ScriptedClient>(script_); }) {
        Save({});
    }

    void Save(const Values& extra, bool isNew = true) {
        Values values{{"Protocol", "dyndns2"}, {"Hostname", "home.example.org"}, {"Server", "https://dyn.example"},
                      {"Username", "user"}, {"Password", "pass"}};
        values.insert(values.end(), extra.begin(), extra.end());
        bench_.Save("home", values, isNew);
    }
    void Check(const std::string& ipv4, const std::string& ipv6 = "", bool watch6 = false) {
        bench_.updater().AfterCheck({ipv4, ipv6, watch6});
    }
    std::size_t Sent() const { return script_->sent.size(); }
    std::size_t EventsOf(EventType type) const {
        std::size_t n = 0;
        for (const auto& e : bench_.events) n += e.type == type ? 1 : 0;
        return n;
    }

    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    UpdaterBench bench_;
};

TEST_F(UpdaterTest, SendsOnlyWhatTheStoredStateDoesNotHoldAndRefreshesAfter25Days) {
    Check("203.0.113.7");
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(script_->sent[0].ipv4, "203.0.113.7");
    const auto state = bench_.Stored("home").state;
    EXPECT_EQ(state.lastAddress, "203.0.113.7");
    EXPECT_EQ(state.lastResult, "good");
    EXPECT_EQ(state.lastUpdate, bench_.now);

    // Unchanged: never repeated, however often the check runs.
    for (int i = 0; i < 5; ++i) {
        bench_.now += 3600;
        Check("203.0.113.7");
    }
    EXPECT_EQ(Sent(), 1u);

    // A lookup that failed sends nothing and keeps the state.
    Check("");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(bench_.Stored("home").state.lastAddress, "203.0.113.7");

    Check("203.0.113.8");
    EXPECT_EQ(Sent(), 2u);

    // Unchanged for 25 days: sent once more, then quiet again.
    bench_.now += dns::Updater::kRefreshSeconds - 1;
    Check("203.0.113.8");
    EXPECT_EQ(Sent(), 2u);
    bench_.now += 1;
    Check("203.0.113.8");
    Check("203.0.113.8");
    EXPECT_EQ(Sent(), 3u);
}

TEST_F(UpdaterTest, BothFamiliesGoTogetherAndAFailedLookupOfEitherSendsNothing) {
    Save({{"IPv6", "1"}}, false);
    Check("203.0.113.7", "", true);  // the IPv6 lookup failed
    Check("", "2001:db8::7", true);  // the IPv4 lookup failed
    EXPECT_EQ(Sent(), 0u);
    Check("203.0.113.7", "2001:db8::7", true);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(script_->sent[0].ipv4, "203.0.113.7");
    EXPECT_EQ(script_->sent[0].ipv6, "2001:db8::7");
    // Without the IPv6 watch only the A record is kept.
    Check("203.0.113.8", "", false);
    ASSERT_EQ(Sent(), 2u);
    EXPECT_EQ(script_->sent[1].ipv6, "");
}

// One row per class of answer: what the next checks do and what the event log gets.
TEST_F(UpdaterTest, EachClassOfAnswerHasItsEffect) {
    struct Case {
        std::string code;
        std::optional<std::chrono::seconds> retryAfter;
        long long quietSeconds;  // no new try before this; -1: suspended until the values change
        EventType logged;
    };
    const std::vector<Case> cases{
        {"badauth", {}, -1, EventType::Error},
        {"nohost", {}, -1, EventType::Error},
        {"KO", {}, -1, EventType::Error},
        {"NOTAUTH", {}, -1, EventType::Error},
        {"HTTP 403", {}, -1, EventType::Error},
        {"911", {}, 30 * 60, EventType::Warning},
        {"dnserr", {}, 30 * 60, EventType::Warning},
        {"HTTP 429", std::chrono::seconds(900), 900, EventType::Warning},
        {"HTTP 503", {}, 0, EventType::Warning},
        {"SERVFAIL", {}, 0, EventType::Warning},
        {"timeout", {}, 0, EventType::Warning},
    };
    dns::RemoveEntry(bench_.hive(), "home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        script_ = std::make_shared<Script>();
        bench_.events.clear();
        bench_.Save("case-" + c.code, {{"Protocol", "dyndns2"}, {"Hostname", "h.example.org"},
                                        {"Server", "https://dyn.example"}, {"Username", "u"}, {"Password", "p"}});
        Answer answer = dns::ClassifyAnswer(c.code);
        if (c.retryAfter) answer = dns::WithWait(answer, *c.retryAfter);
        script_->answers = {answer};
        const std::string address = "203.0.113." + std::to_string(10 + Sent());
        Check(address);
        ASSERT_EQ(Sent(), 1u);
        ASSERT_EQ(bench_.events.size(), 1u);
        EXPECT_EQ(bench_.events[0].type, c.logged);
        EXPECT_NE(bench_.events[0].text.find(c.code), std::string::npos) << bench_.events[0].text;
        const auto state = bench_.Stored("case-" + c.code).state;
        EXPECT_EQ(state.lastResult, (c.quietSeconds < 0 ? "suspended: " : "retrying: ") + c.code);
        EXPECT_EQ(state.lastAddress, "");

        if (c.quietSeconds < 0) {
            bench_.now += 24 * 3600;
            Check("198.51.100.1");
            EXPECT_EQ(Sent(), 1u);
            // A changed value lifts it.
            dns::SaveEntry(bench_.hive(), bench_.protector(), "case-" + c.code, {{"Password", "new"}}, false);
            Check("198.51.100.1");
            EXPECT_EQ(Sent(), 2u);
        } else {
            if (c.quietSeconds > 0) {
                bench_.now += c.quietSeconds - 1;
                Check(address);
                EXPECT_EQ(Sent(), 1u);
            }
            bench_.now += 1;
            Check(address);
            EXPECT_EQ(Sent(), 2u);
            // Working again is one entry of its own.
            EXPECT_EQ(EventsOf(EventType::Information), 2u);
            EXPECT_NE(bench_.Events().find("is updated again"), std::string::npos);
        }
        dns::RemoveEntry(bench_.hive(), "case-" + c.code);
    }
}

TEST_F(UpdaterTest, APassingFaultWarnsAtMostOnceAnHour) {
    for (int minute = 0; minute < 150; minute += 5) {
        script_->answers = {dns::ClassifyAnswer("HTTP 502")};
        Check("203.0.113.7");
        bench_.now += 5 * 60;
    }
    EXPECT_EQ(Sent(), 30u);
    EXPECT_EQ(EventsOf(EventType::Warning), 3u);  // at 0, 60 and 120 minutes
    Check("203.0.113.7");
    EXPECT_EQ(EventsOf(EventType::Information), 2u) << bench_.Events();  // works again, and the update
}

TEST_F(UpdaterTest, ServerRecordIsAskedAtTheStartAndAfterAFailureThenTrusted) {
    script_->canRead = true;
    script_->heldA = {"203.0.113.7"};
    Check("203.0.113.7");
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(*bench_.reads, 1);
    EXPECT_EQ(bench_.Stored("home").state.lastAddress, "203.0.113.7");

    Check("203.0.113.7");
    EXPECT_EQ(*bench_.reads, 1);  // trusted now

    // A record changed behind our back is seen again only after a failure.
    script_->heldA = {"192.0.2.99"};
    script_->answers = {dns::ClassifyAnswer("SERVFAIL")};
    Check("203.0.113.8");
    EXPECT_EQ(Sent(), 1u);
    const int readsAfterFailure = *bench_.reads;
    Check("203.0.113.8");
    EXPECT_EQ(*bench_.reads, readsAfterFailure + 1);
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(UpdaterTest, RecordThatDoesNotHoldAfterTheUpdateIsLoggedAndAskedAgain) {
    Values values{{"Protocol", "rfc2136"},     {"Hostname", "home.example.test"}, {"Server", "127.0.0.1"},
                  {"KeyName", "k"},            {"KeySecret", "c2VjcmV0"}};
    bench_.Save("server", values);
    dns::RemoveEntry(bench_.hive(), "home");
    script_->canRead = true;
    script_->heldA = {"192.0.2.1"};
    script_->keepsUpdates = false;
    Check("203.0.113.7");
    EXPECT_EQ(Sent(), 1u);
    EXPECT_NE(bench_.Events().find("after the update the server answers 192.0.2.1 for the A record instead of 203.0.113.7"),
              std::string::npos)
        << bench_.Events();
    // Asked again at the next check, and sent again since it still differs.
    Check("203.0.113.7");
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(UpdaterTest, UpdateNowSendsAlsoWhenUnchangedOrSuspendedAndDisabledEntriesRest) {
    Check("203.0.113.7");
    EXPECT_EQ(bench_.updater().UpdateNow("HOME", {"203.0.113.7", "", false}).kind, AnswerKind::Success);
    EXPECT_EQ(Sent(), 2u);
    script_->answers = {dns::ClassifyAnswer("abuse")};
    bench_.updater().UpdateNow("home", {"203.0.113.7", "", false});
    EXPECT_EQ(bench_.updater().Condition("home"), "suspended");
    EXPECT_EQ(bench_.updater().UpdateNow("home", {"203.0.113.7", "", false}).kind, AnswerKind::Success);
    EXPECT_EQ(Sent(), 4u);
    EXPECT_EQ(bench_.updater().Condition("home"), "");  // a success lifts it
    Check("203.0.113.8");
    EXPECT_EQ(Sent(), 5u);
    EXPECT_EQ(bench_.updater().UpdateNow("nothing", {"203.0.113.7", "", false}).code, "missing");

    Save({{"Enabled", "0"}}, false);
    Check("203.0.113.99");
    EXPECT_EQ(Sent(), 5u);
}

TEST_F(UpdaterTest, EntryWithBadSettingsIsReportedOnceAndNeverSent) {
    bench_.hive().WriteValue(std::string(dns::kDnsKey) + "\\broken", "protocol", ValueType::REG_SZ,
                             StringValueData("carrier-pigeon"));
    Check("203.0.113.7");
    Check("203.0.113.8");
    EXPECT_EQ(EventsOf(EventType::Error), 1u);
    EXPECT_NE(bench_.Events().find("DNS entry broken"), std::string::npos) << bench_.Events();
    EXPECT_NE(bench_.Events().find("carrier-pigeon"), std::string::npos);
    EXPECT_EQ(Sent(), 2u);  // only "home"
}

TEST_F(UpdaterTest, NamesNeverPointAtAPrivateAddress) {
    for (const char* address : {"192.168.1.20", "10.1.2.3", "172.16.0.1", "100.64.0.1", "127.0.0.1", "169.254.1.1",
                                "0.0.0.0", "not an address", "203.0.113.7\n"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(IsPublicAddress(address));
        Check(address);
    }
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(EventsOf(EventType::Warning), 1u);  // at most one an hour
    for (const char* address : {"::1", "::", "fe80::1", "fd00::1", "ff02::1"}) EXPECT_FALSE(IsPublicAddress(address));
    for (const char* address : {"203.0.113.7", "8.8.8.8", "172.32.0.1", "100.128.0.1", "2001:db8::7", "2a00:1450::1"}) {
        EXPECT_TRUE(IsPublicAddress(address)) << address;
    }
    Check("203.0.113.7");
    EXPECT_EQ(Sent(), 1u);
}

// Ranges that look public at a glance but lead to a private or unreachable host: mapped and
// translated private addresses, 6to4 of a private one, the discard prefix, IETF protocol
// assignments and the benchmarking range. Each is kept from the server, and the entry's
// LastResult and the warning say why.
TEST_F(UpdaterTest, DisguisedPrivateAddressesAreNeverSentAndTheReasonIsKept) {
    struct Case {
        std::string ipv4, ipv6;
    };
    const Case cases[] = {
        {"203.0.113.7", "::ffff:10.0.0.1"}, {"203.0.113.7", "64:ff9b::a00:1"}, {"203.0.113.7", "2002:a00:1::1"},
        {"203.0.113.7", "100::1"},          {"192.0.0.1", ""},                 {"198.18.0.1", ""},
    };
    Save({{"IPv6", "1"}}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ipv4 + " " + c.ipv6);
        bench_.events.clear();
        bench_.now += dns::Updater::kWarningSpacing;
        Check(c.ipv4, c.ipv6, !c.ipv6.empty());
        EXPECT_EQ(Sent(), 0u);
        const std::string refused = c.ipv6.empty() ? c.ipv4 : c.ipv6;
        const std::string result = bench_.Stored("home").state.lastResult;
        EXPECT_TRUE(result.starts_with("not sent: " + refused + " is not a public address (")) << result;
        EXPECT_NE(bench_.Events().find(refused + " is not a public address ("), std::string::npos) << bench_.Events();
    }
    // The documentation ranges stay usable, for tests and examples.
    Check("203.0.113.7", "2001:db8::7", true);
    ASSERT_EQ(Sent(), 1u);
    EXPECT_EQ(script_->sent[0].ipv6, "2001:db8::7");
}

// A client that, for the entry named first, holds its update until the other entry's has gone.
class WaitingClient final : public dns::RecordClient {
public:
    WaitingClient(std::string name, std::shared_ptr<std::atomic<bool>> otherSent)
        : name_(std::move(name)), otherSent_(std::move(otherSent)) {}
    bool CanRead() const override { return false; }
    dns::RecordRead Read(dns::RecordType) override { return {}; }
    Answer Update(const dns::WantedAddresses&) override {
        if (name_ == "a-slow") {
            const bool seen = WaitUntil([&] { return otherSent_->load(); }, std::chrono::seconds(60));
            return dns::ClassifyAnswer(seen ? "good" : "timeout");
        }
        *otherSent_ = true;
        return dns::ClassifyAnswer("good");
    }

private:
    std::string name_;
    std::shared_ptr<std::atomic<bool>> otherSent_;
};

// One entry whose server is slow holds up none of the others of the check.
TEST(UpdaterEntriesTest, ASlowServerHoldsUpNoOtherEntry) {
    auto otherSent = std::make_shared<std::atomic<bool>>(false);
    UpdaterBench bench([otherSent](const dns::Entry& e) { return std::make_unique<WaitingClient>(e.name, otherSent); });
    for (const char* name : {"a-slow", "b-fast"}) {
        bench.Save(name, {{"Protocol", "dyndns2"}, {"Hostname", std::string(name) + ".example.org"},
                          {"Server", "https://dyn.example"}, {"Username", "u"}, {"Password", "p"}});
    }
    bench.updater().AfterCheck({"203.0.113.7", "", false});
    EXPECT_EQ(bench.Stored("a-slow").state.lastResult, "good");
    EXPECT_EQ(bench.Stored("b-fast").state.lastResult, "good");
    EXPECT_EQ(*bench.updates, 2);
}

}  // namespace
}  // namespace corvane::test
