// The real CorvaneService in a network of the test's own: checks on the kernel's news of a
// changed way to the Internet, Check Now over the real port, and a reload on SIGHUP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "core/check_report.h"
#include "protocol/control_client.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/network_namespace.h"
#include "support/smtp_test_server.h"
#include "support/service_in_namespace.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

constexpr auto kGenerous = 60s;
// Longer than a check's settle, so that a check that was to come has come.
constexpr auto kQuietWait = 4s;

class NetworkChecks : public test::ServiceInNamespace {
protected:
    void SetUp() override {
        ServiceInNamespace::SetUp();
        if (IsSkipped()) return;
        std::filesystem::copy_file(test::BinDir() / "corvanectl", programDir_ / "corvanectl");
        smtp_ = std::make_unique<test::SmtpTestServer>(dataDir_ / "smtp", test::SmtpTestServer::Options{});
        SetSettings({{"PublicIPLookupURL", page_->Url()},
                     {"EmailEnabled", "-1"},
                     {"EmailAddress", "owner@x.test"},
                     {"SMTPServer", "127.0.0.1"},
                     {"SMTPPort", std::to_string(smtp_->port())},
                     {"SMTPUseSSL", "0"},
                     {"SMTPAuthenticate", "0"}});
        // Two uplinks; the default route leaves through the first.
        Interface("cvup1", "10.1.0.2/24");
        Interface("cvup2", "10.2.0.2/24");
        net_.Ip({"route", "add", "default", "via", "10.1.0.1", "dev", "cvup1"});
    }

    void SetDword(std::string_view name, std::uint32_t value) {
        Hive(dataDir_ / "registry.db").WriteValue(kSettingsKey, name, ValueType::REG_DWORD, DwordValueData(value));
    }

    // The service with its first check done (one page request, one mail), and no timer check
    // within the test.
    void Start() {
        service_ = std::make_unique<test::Process>(
            test::ConsoleServiceOptions(program_, dataDir_.path(), controlPort_, std::chrono::hours(1)));
        ASSERT_TRUE(test::WaitForPort(controlPort_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
        ASSERT_EQ(smtp_->WaitForMessages(1, kGenerous).size(), 1u) << test::ReadFile(dataDir_ / "events");
        // The start's check goes on after its mail (the history line, what runs beside it): the
        // tests begin once it has ended, so a check they ask for is their own.
        ASSERT_TRUE(test::WaitUntil([&] { return LastCheck().last.has_value(); }, kGenerous));
        ASSERT_EQ(page_->RequestCount(), 1u);
    }

    // Checks since the start: the page is asked once per check.
    std::size_t ChecksAfterStart() const { return page_->RequestCount() - 1; }

    CheckStatus LastCheck() {
        ControlClientOptions options(controlPort_);
        options.timeout = 30s;
        return ControlClient(options).GetLastCheck();
    }

    void TearDown() override {
        if (!service_) return;
        service_->Signal(SIGTERM);
        EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    }

    std::unique_ptr<test::SmtpTestServer> smtp_;
    std::unique_ptr<test::Process> service_;
};

TEST_F(NetworkChecks, ARouteSwitchStartsOneCheckAndTheAlertGoesOut) {
    page_->SetScript({test::PageReply::Address("203.0.113.5"), test::PageReply::Address("198.51.100.7")});
    Start();
    net_.Ip({"route", "replace", "default", "via", "10.2.0.1", "dev", "cvup2"});

    const auto mails = smtp_->WaitForMessages(2, kGenerous);
    ASSERT_EQ(mails.size(), 2u) << test::ReadFile(dataDir_ / "events");
    EXPECT_THAT(mails[1].DecodedBody(), HasSubstr("198.51.100.7"));
    ASSERT_TRUE(test::WaitUntil(
        [&] { return test::ReadFile(programDir_ / "corvane.log").find(",198.51.100.7,10.2.0.2") != std::string::npos; },
        kGenerous))
        << test::ReadFile(programDir_ / "corvane.log");
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_EQ(ChecksAfterStart(), 1u);

    const CheckStatus status = LastCheck();
    ASSERT_TRUE(status.last);
    EXPECT_EQ(status.last->trigger, CheckTrigger::Network);
    EXPECT_EQ(DescribeCheck(*status.last), "changed from 203.0.113.5 to 198.51.100.7");
    ASSERT_TRUE(status.nextTimerCheck);
    EXPECT_GT(*status.nextTimerCheck, std::time(nullptr) + 3000);
}

struct NewsCase {
    const char* name;
    bool checkOnNetworkChange;
    std::vector<std::vector<std::string>> ipCommands;
    std::size_t fewestChecks;
    std::size_t mostChecks;
    std::chrono::seconds wait;  // for every check that may come
};

void PrintTo(const NewsCase& c, std::ostream* os) { *os << c.name; }

class NetworkNews : public NetworkChecks, public ::testing::WithParamInterface<NewsCase> {};

TEST_P(NetworkNews, StartsAsManyChecksAsTheWayOutChanged) {
    const NewsCase& c = GetParam();
    if (!c.checkOnNetworkChange) SetDword("CheckOnNetworkChange", 0);
    page_->SetScript({test::PageReply::Address("203.0.113.5")});
    Start();
    for (const auto& command : c.ipCommands) net_.Ip(command);
    // The checks that must come may come late under load; those that must not get the quiet time
    // after them to show up.
    EXPECT_TRUE(test::WaitUntil([&] { return ChecksAfterStart() >= c.fewestChecks; }, kGenerous))
        << ChecksAfterStart() << " checks, at least " << c.fewestChecks << " wanted";
    std::this_thread::sleep_for(c.wait);
    EXPECT_LE(ChecksAfterStart(), c.mostChecks);
}

std::vector<std::vector<std::string>> RouteBurst() {
    std::vector<std::vector<std::string>> commands;
    for (int i = 0; i < 10; ++i) {
        const bool second = i % 2 == 0;
        commands.push_back({"route", "replace", "default", "via", second ? "10.2.0.1" : "10.1.0.1", "dev",
                            second ? "cvup2" : "cvup1"});
    }
    return commands;
}

const std::vector<std::string> kSwitch = {"route", "replace", "default", "via", "10.2.0.1", "dev", "cvup2"};

INSTANTIATE_TEST_SUITE_P(
    Changes, NetworkNews,
    ::testing::Values(
        NewsCase{"RouteSwitch", true, {kSwitch}, 1, 1, kQuietWait},
        NewsCase{"RouteSwitchWithTheSettingOff", false, {kSwitch}, 0, 0, kQuietWait},
        NewsCase{"AddressAddedOnTheRoutesInterface", true, {{"addr", "add", "10.1.0.9/24", "dev", "cvup1"}}, 1, 1,
                 kQuietWait},
        NewsCase{"BridgeComesAndGoes",
                 true,
                 {{"link", "add", "cvbr0", "type", "bridge"},
                  {"addr", "add", "172.17.0.1/16", "dev", "cvbr0"},
                  {"link", "set", "cvbr0", "up"},
                  {"addr", "add", "10.2.0.9/24", "dev", "cvup2"},
                  {"link", "del", "cvbr0"}},
                 0, 0, kQuietWait},
        NewsCase{"BurstOfTenRouteChanges", true, RouteBurst(), 1, 2, std::chrono::seconds(16)}),
    [](const auto& info) { return std::string(info.param.name); });

// corvanectl check over the real port: what the check found, and its exit code.
TEST_F(NetworkChecks, CheckNowAnswersWhatTheCheckFound) {
    page_->SetScript({test::PageReply::Address("203.0.113.5"), test::PageReply::Address("203.0.113.5"),
                      test::PageReply::Address("198.51.100.7"), test::PageReply::Status(500)});
    Start();
    struct Step {
        int exit;
        std::string line;
    };
    const std::vector<Step> steps = {
        {0, "no change"},
        {0, "changed from 203.0.113.5 to 198.51.100.7"},
        {1, "lookup failed: " + page_->Origin() + ": HTTP status 500"},
    };
    for (const Step& step : steps) {
        std::string output;
        const int exit = test::RunCommand(
            {(programDir_ / "corvanectl").string(), "--port", std::to_string(controlPort_), "check"}, &output);
        EXPECT_EQ(exit, step.exit) << output;
        EXPECT_THAT(output, ::testing::MatchesRegex("Last check: [0-9][0-9]:[0-9][0-9], .*\n")) << output;
        EXPECT_THAT(output, ::testing::EndsWith(", " + step.line + "\n"));
    }
    EXPECT_EQ(smtp_->WaitForMessages(2, kGenerous).size(), 2u);

    std::string status;
    ASSERT_EQ(test::RunCommand({(programDir_ / "corvanectl").string(), "--port", std::to_string(controlPort_), "status"},
                               &status),
              0);
    EXPECT_THAT(status, HasSubstr(", lookup failed: "));
    EXPECT_THAT(status, ::testing::ContainsRegex("\nNext check: [0-9][0-9]:[0-9][0-9]\n"));
}

// SIGHUP re-reads the hive and checks at once; the service goes on.
TEST_F(NetworkChecks, SighupReloadsTheSettingsAndChecks) {
    page_->SetScript({test::PageReply::Address("203.0.113.5")});
    Start();
    test::LookupPage other;
    other.SetScript({test::PageReply::Address("198.51.100.7")});
    SetSettings({{"PublicIPLookupURL", other.Url()}, {"EmailAddress", "someone.else@x.test"}});

    service_->Signal(SIGHUP);
    const auto mails = smtp_->WaitForMessages(2, kGenerous);
    ASSERT_EQ(mails.size(), 2u) << test::ReadFile(dataDir_ / "events");
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"someone.else@x.test"});
    EXPECT_THAT(mails[1].DecodedBody(), HasSubstr("198.51.100.7"));
    EXPECT_EQ(other.RequestCount(), 1u);
    // The check is over once the history line is written after the alert.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const CheckStatus status = LastCheck();
            return status.last && status.last->trigger == CheckTrigger::Reload;
        },
        kGenerous));
    EXPECT_TRUE(service_->Running());
}

// A burst of SIGHUPs, a hundred within a second, is one reload: one re-read, one check.
TEST_F(NetworkChecks, BurstOfSighupsGivesOneReloadAndOneCheck) {
    page_->SetScript({test::PageReply::Address("203.0.113.5")});
    Start();
    for (int i = 0; i < 100; ++i) {
        service_->Signal(SIGHUP);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const CheckStatus status = LastCheck();
            return status.last && status.last->trigger == CheckTrigger::Reload;
        },
        kGenerous))
        << test::ReadFile(dataDir_ / "events");
    // Longer than the settle of a burst: a second reload would have come by now.
    std::this_thread::sleep_for(kQuietWait);
    EXPECT_EQ(ChecksAfterStart(), 1u);
    const std::string events = test::ReadFile(dataDir_ / "events");
    std::size_t reloads = 0;
    for (std::size_t at = events.find("Reloading the settings"); at != std::string::npos;
         at = events.find("Reloading the settings", at + 1))
        ++reloads;
    EXPECT_EQ(reloads, 1u) << events;
    EXPECT_TRUE(service_->Running());
}

}  // namespace
}  // namespace corvane
