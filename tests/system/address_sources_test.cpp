// The real CorvaneService with address sources in a home network of the test's own: the
// address counts only when independent operators agree, a source that lies is named, and the
// reachability verdict reaches the status, corvanectl and the metrics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "core/check_report.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/settings_store.h"
#include "support/home_network.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// An upper limit for waits that normally end much sooner; it costs time only when a test fails.
constexpr auto kGenerous = 60s;

// A test starts the router's responder, then the service, waits for its first check and compares
// what the control port, corvanectl, the event log and the metrics file say about it.
class AddressSources : public test::HomeNetwork {
protected:
    void SetUp() override {
        HomeNetwork::SetUp();
        // A skip in the base SetUp only returns from that function, so without this line the
        // set-up would go on without a network.
        if (IsSkipped()) return;
        program_ = programDir_ / "CorvaneService";
        // The service writes corvane.log beside its program, so a copy in a fresh folder starts
        // each test without a history.
        std::filesystem::copy_file(test::BinDir() / "CorvaneService", program_);
        StartKnot();
        StartStun();
    }

    // Everything goes into the hive before the service starts on it. The poll interval is written
    // straight to the hive as a DWORD, and the temporary Hive is gone by the end of that
    // statement.
    void StartService(const test::SettingList& settings, std::optional<std::uint32_t> routerPollSeconds = {}) {
        test::SettingList all = settings;
        all.emplace_back("MetricsFile", (dataDir_ / "corvane.prom").string());
        test::StoreSettings(dataDir_ / "registry.db", all);
        if (routerPollSeconds) {
            Hive(dataDir_ / "registry.db")
                .WriteValue(kSettingsKey, "RouterPollSeconds", ValueType::REG_DWORD, DwordValueData(*routerPollSeconds));
        }
        // An hour between checks is far more than kGenerous, so a second check seen within a test
        // was not started by the interval.
        service_ = std::make_unique<test::Process>(
            test::ConsoleServiceOptions(program_, dataDir_.path(), controlPort_, std::chrono::hours(1)));
        ASSERT_TRUE(test::WaitForPort(controlPort_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
    }

    CheckStatus LastCheck() {
        ControlClientOptions options(controlPort_);
        options.timeout = 30s;
        return ControlClient(options).GetLastCheck();
    }

    // The lambda stores each answer in status, so the one returned is the one that ended the wait.
    // On a timeout the test is marked as failed but goes on, with a status whose last is empty.
    CheckStatus FirstCheck() {
        CheckStatus status;
        EXPECT_TRUE(test::WaitUntil([&] { return (status = LastCheck()).last.has_value(); }, kGenerous))
            << test::ReadFile(dataDir_ / "stderr");
        return status;
    }

    // The exit code is dropped; the text holds stdout and stderr together, so an error message
    // shows up in the failed comparison.
    std::string Corvanectl(const std::string& command) {
        std::string output;
        test::RunCommand({(test::BinDir() / "corvanectl").string(), command}, &output,
                         {{"CORVANE_CONTROL_PORT", std::to_string(controlPort_)}});
        return output;
    }

    std::string Events() { return test::ReadFile(dataDir_ / "events"); }

    // Every test that started the service also checks that it ends with code 0 on SIGTERM; death
    // by the signal itself would give 143. The service stops before the base class takes its turn.
    // After a skip service_ is null.
    void TearDown() override {
        if (service_) {
            service_->Signal(SIGTERM);
            EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
        }
        HomeNetwork::TearDown();
    }

    test::TempDir programDir_;
    test::TempDir dataDir_;
    std::filesystem::path program_;
    std::uint16_t controlPort_ = test::FreeLoopbackPort();  // inside the namespace
    // Declared after the folders, so destroyed before them: a service that did not stop in time is
    // killed while its files still exist.
    std::unique_ptr<test::Process> service_;
};

TEST_F(AddressSources, AgreedAddressThroughOneRouter) {
    StartNatPmpResponder("203.0.113.7");
    StartService({{"PublicIPSources", "dns://203.0.113.1/myip.test?type=A\nrouter://"}});
    const CheckStatus status = FirstCheck();
    ASSERT_TRUE(status.last);
    EXPECT_EQ(status.last->outcome, CheckOutcome::Changed) << status.last->reason;
    EXPECT_EQ(status.last->address, "203.0.113.7");
    EXPECT_EQ(status.reachability, "nat");
    EXPECT_THAT(Corvanectl("status"), HasSubstr("Reachable from outside: yes, through your router\n"));
    EXPECT_THAT(test::ReadFile(dataDir_ / "corvane.prom"), HasSubstr("corvane_reachability_info{kind=\"nat\"} 1\n"));
    EXPECT_THAT(test::ReadFile(programDir_ / "corvane.log"), HasSubstr("203.0.113.7,"));
}

TEST_F(AddressSources, NoQuorumChangesNothingAndNamesTheSources) {
    // Knot seen from a private address, and a DNS and a STUN answer of one operator: one vote
    // for 203.0.113.7 only. The router sits behind the provider's shared address.
    StartNatPmpResponder("100.64.3.4");
    // The entry has to be in the hive before the service starts; it is the one named in the CGNAT
    // warning expected below.
    Hive(dataDir_ / "registry.db").CreateKey("SOFTWARE\\Corvane\\DNS\\home.example.org");
    StartService({{"PublicIPSources", "dns://10.9.0.1/myip.test dns://203.0.113.1/myip.test stun://203.0.113.1 router://"}});
    const CheckStatus status = FirstCheck();
    ASSERT_TRUE(status.last);
    EXPECT_EQ(status.last->outcome, CheckOutcome::LookupFailed);
    EXPECT_THAT(status.last->reason, HasSubstr("no quorum: 203.0.113.7 has 1 of the 2"));
    EXPECT_EQ(status.reachability, "cgnat");
    // Without an agreed address no history line is written, so the log is not even created.
    EXPECT_FALSE(std::filesystem::exists(programDir_ / "corvane.log"));
    const std::string events = Events();
    EXPECT_THAT(events, HasSubstr("Public IPv4 address source dns://10.9.0.1 gave no usable answer: the answer 10.9.0.2 "
                                  "is not a public address: private (RFC 1918)"));
    EXPECT_THAT(events, HasSubstr("Public IPv4 address source router:// gave no usable answer: the answer 100.64.3.4 is "
                                  "not a public address: shared address space"));
    EXPECT_THAT(events, HasSubstr("your provider shares one public address among many customers (CGNAT)"));
    EXPECT_THAT(events, HasSubstr("The DNS entry home.example.org points at this home, but its name cannot reach this "
                                  "machine: the provider shares the public address (CGNAT)"));
    EXPECT_THAT(Corvanectl("status"), HasSubstr("Reachable from outside: no: your provider shares"));
    EXPECT_THAT(test::ReadFile(dataDir_ / "corvane.prom"), HasSubstr("corvane_reachability_info{kind=\"cgnat\"} 1\n"));
}

// A change behind the router reaches the machine only through the router: by its announcement,
// or, from a router that announces nothing, by the poll.
class RouterChange : public AddressSources {
protected:
    // Waits for the first check on the old address, changes the address outside and then at the
    // router, and expects a second check to find it. That check must carry the Network trigger,
    // which shows that the router's news started it.
    void ChangeIsChecked(bool announce, std::uint32_t pollSeconds) {
        StartNatPmpResponder("203.0.113.7", announce);
        StartService({{"PublicIPSources", "dns://203.0.113.1/myip.test?type=A router://"}}, pollSeconds);
        ASSERT_EQ(FirstCheck().last->address, "203.0.113.7");
        MoveRouterOutside("203.0.113.7", "203.0.113.8");
        test::WriteFile(dir_ / "natpmp.address", "203.0.113.8");
        CheckStatus status;
        EXPECT_TRUE(test::WaitUntil(
            [&] {
                status = LastCheck();
                return status.last && status.last->address == "203.0.113.8";
            },
            kGenerous))
            << Events();
        EXPECT_EQ(status.last->trigger, CheckTrigger::Network);
        EXPECT_EQ(status.last->outcome, CheckOutcome::Changed);
    }
};

TEST_F(RouterChange, AnnouncedChangeStartsACheck) { ChangeIsChecked(true, 0); }

// With no announcement and an hour between regular checks, the poll each second is what has to
// notice the change.
TEST_F(RouterChange, PolledChangeStartsACheck) { ChangeIsChecked(false, 1); }

}  // namespace
}  // namespace corvane
