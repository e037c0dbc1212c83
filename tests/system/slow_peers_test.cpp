// The real CorvaneService against peers that answer slowly or never: a DNS server that
// trickles its answer a byte a second, push targets on a host that takes the connection and
// never replies. Neither holds up the history line, the next check or a stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <iostream>

#include "core/file_descriptor.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/test_support.h"
#include "support/trickling_server.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;

constexpr auto kGenerous = 90s;

class SlowPeers : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::BinDir() / "CorvaneService", program_);
        Hive hive(HivePath());
        DataProtector protector(MachineKeyPathFor(HivePath()));
        WriteSettingValue({hive, protector}, "PublicIPLookupURL", page_.Url());
    }
    void TearDown() override {
        if (service_) service_->Signal(SIGKILL);
    }

    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }
    std::string History() const { return test::ReadFile(programDir_ / "corvane.log"); }
    bool HistoryHolds(const std::string& address) const { return History().find(address + ",") != std::string::npos; }

    void Start() {
        service_ = std::make_unique<test::Process>(
            test::ConsoleServiceOptions(program_, dataDir_.path(), port_, 300ms));
        ASSERT_TRUE(test::WaitForPort(port_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
    }

    // SIGTERM, answered within a few seconds also while an exchange is in flight.
    void ExpectQuickStop() {
        const auto asked = std::chrono::steady_clock::now();
        service_->Signal(SIGTERM);
        const auto code = service_->Wait(kGenerous);
        const auto took = std::chrono::steady_clock::now() - asked;
        EXPECT_EQ(code, 0) << test::ReadFile(dataDir_ / "stderr");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        EXPECT_LT(took, 5s) << ms << " ms";
        std::cout << "SIGTERM answered in " << ms << " ms\n";
        service_.reset();
    }

    test::TempDir programDir_;
    test::TempDir dataDir_;
    std::filesystem::path program_ = programDir_ / "CorvaneService";
    test::LookupPage page_;
    std::uint16_t port_ = test::FreeLoopbackPort();
    std::unique_ptr<test::Process> service_;
};

TEST_F(SlowPeers, ATricklingDnsServerHoldsUpNoChangeAndNoStop) {
    test::TricklingDnsServer dns;
    {
        Hive hive(HivePath());
        const std::string key = "SOFTWARE\\Corvane\\DNS\\home";
        for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
                 {"Protocol", "rfc2136"}, {"Hostname", "home.example.test"},
                 {"Server", "127.0.0.1:" + std::to_string(dns.Port())}, {"KeyName", "ddns-key"},
                 {"KeySecret", "c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0"}}) {
            hive.WriteValue(key, name, ValueType::REG_SZ, StringValueData(text));
        }
    }
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("203.0.113.6")});
    Start();
    ASSERT_TRUE(test::WaitUntil([&] { return dns.Trickling(); }, kGenerous));
    // The check after the one whose DNS update trickles sees the next change.
    const auto trickling = std::chrono::steady_clock::now();
    EXPECT_TRUE(test::WaitUntil([&] { return HistoryHolds("203.0.113.6"); }, kGenerous)) << History();
    std::cout << "next change seen "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - trickling)
                     .count()
              << " ms after the trickle began\n";
    EXPECT_TRUE(HistoryHolds("203.0.113.5")) << History();
    // A later exchange trickles in its turn: Check Now is answered all the same, and the stop
    // cuts the exchange short.
    ASSERT_TRUE(test::WaitUntil([&] { return dns.Connections() >= 2 && dns.Trickling(); }, kGenerous));
    ControlClientOptions options(port_);
    options.timeout = kGenerous;
    EXPECT_NO_THROW(ControlClient(options).CheckNow());
    ASSERT_TRUE(test::WaitUntil([&] { return dns.Trickling(); }, kGenerous));
    ExpectQuickStop();
    const std::string events = test::ReadFile(dataDir_ / "events");
    EXPECT_NE(events.find("DNS entry home (home.example.test) could not be updated"), std::string::npos) << events;
    EXPECT_NE(events.find("timeout"), std::string::npos) << events;
}

TEST_F(SlowPeers, TenStalledPushTargetsDelayNeitherTheHistoryLineNorTheNextCheck) {
    // Connections to it are taken by the kernel and never answered.
    std::uint16_t stalledPort = 0;
    const UniqueFd stalled = test::ListenOnLoopback(stalledPort);
    {
        Hive hive(HivePath());
        DataProtector protector(MachineKeyPathFor(HivePath()));
        std::string targets;
        for (int i = 0; i < 10; ++i) {
            targets += "generic://127.0.0.1:" + std::to_string(stalledPort) + "/hook" + std::to_string(i) +
                       "?disabletls=yes\n";
        }
        WriteSettingValue({hive, protector}, "NotifyURLs", targets);
    }
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("203.0.113.6")});
    Start();
    ASSERT_TRUE(test::WaitUntil([&] { return page_.RequestCount() >= 1; }, kGenerous));
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::WaitUntil([&] { return HistoryHolds("203.0.113.5"); }, kGenerous)) << History();
    const auto took = std::chrono::steady_clock::now() - changed;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_LT(took, 2s) << ms << " ms";
    std::cout << "history line " << ms << " ms after the change's lookup\n";
    // The pending change still waits for the push targets, with the history line noted done.
    // (The line is written first and noted done just after, so a crash between repeats no line.)
    std::string noted;
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            Hive hive(HivePath(), Hive::Mode::ReadOnly);
            const auto done = hive.ReadValue("SOFTWARE\\Corvane\\Pending Change", "Done");
            noted = done ? StringFromValueData(done->data) : "(no pending change)";
            return noted == "history IPv4";
        },
        kGenerous))
        << noted;
    // The next change is seen once the check has waited for its actions at most its limit.
    EXPECT_TRUE(test::WaitUntil([&] { return HistoryHolds("203.0.113.6"); }, kGenerous)) << History();
    ExpectQuickStop();
    const std::string events = test::ReadFile(dataDir_ / "events");
    EXPECT_NE(events.find("Push alert could not be sent"), std::string::npos) << events;
}

}  // namespace
}  // namespace corvane
