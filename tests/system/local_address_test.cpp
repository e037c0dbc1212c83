// The real CorvaneService in a network of the test's own: the local address it reports in the
// status, the alerts and the history log is the machine's address on its network, never the
// loopback address a stock Debian /etc/hosts gives the host name.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "platform/data_protection.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/network_namespace.h"
#include "support/smtp_test_server.h"
#include "support/service_in_namespace.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;
constexpr const char* kAddress = "198.51.100.23";

class LocalAddress : public test::ServiceInNamespace {
protected:
    void SetUp() override {
        ServiceInNamespace::SetUp();
        if (IsSkipped()) return;
        SetSettings({{"PublicIPLookupURL", page_->Url()}});
    }

    // The service sees a hosts file that maps the host name to hostAddress, as Debian's does.
    std::unique_ptr<test::Process> Start(const std::string& hostAddress) {
        const auto hosts = dataDir_ / "hosts";
        test::WriteFile(hosts, "127.0.0.1\tlocalhost\n" + hostAddress + "\t" + LookupComputerName() + "\n");
        test::Process::Options o;
        // A host name of its own, which a test may change under the running service.
        o.args = {"unshare", "--mount", "--uts", "sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
                  hosts.string(), program_.string(), "/console"};
        o.env = {{"CORVANE_REGISTRY", (dataDir_ / "registry.db").string()},
                 {"CORVANE_EVENT_LOG", (dataDir_ / "events").string()},
                 {"CORVANE_CONTROL_PORT", std::to_string(controlPort_)},
                 {"CORVANE_CHECK_INTERVAL_MS", "300"},
                 {"LC_ALL", "C"}};
        o.unsetEnv = {"NOTIFY_SOCKET", "CORVANE_CA_BUNDLE"};
        o.stdoutFile = dataDir_ / "stdout";
        o.stderrFile = dataDir_ / "stderr";
        auto service = std::make_unique<test::Process>(o);
        EXPECT_TRUE(test::WaitForPort(controlPort_, kGenerous)) << test::ReadFile(dataDir_ / "stderr");
        return service;
    }

    StringList Status() {
        ControlClientOptions options;
        options.port = controlPort_;
        options.timeout = 30s;
        return ControlClient(options).UpdateStatus();
    }

    std::string StatusLocalAddress() {
        const StringList status = Status();
        return status.size() == 4 ? status[3] : "(status of " + std::to_string(status.size()) + " lines)";
    }

    void Stop(test::Process& service) {
        service.Signal(SIGTERM);
        EXPECT_EQ(service.Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    }
};

TEST_F(LocalAddress, StatusAlertsAndHistoryCarryTheDefaultRouteInterfaceAddress) {
    Interface("cvother", "192.0.2.9/24", true);  // up, listed first, but without the route
    Interface("cvlan", std::string(kAddress) + "/24", true);
    net_.Ip({"route", "add", "default", "via", "198.51.100.1", "dev", "cvlan"});
    test::SmtpTestServer smtp(dataDir_ / "smtp", {});
    SetSettings({{"EmailEnabled", "-1"},
                 {"SMSTextEnabled", "-1"},
                 {"EmailAddress", "owner@x.test"},
                 {"SMTPServer", "127.0.0.1"},
                 {"SMTPPort", std::to_string(smtp.port())},
                 {"SMTPUseSSL", "0"},
                 {"SMTPAuthenticate", "0"},
                 {"SMSTextPhoneNumber", "5555555555"},
                 {"SMSTextProvider", "0"}});
    {
        Hive hive(dataDir_ / "registry.db");
        hive.WriteValue(kProvidersKey, "Alpha Mobile", ValueType::REG_SZ, StringValueData("sms.alpha.test"));
    }
    page_->SetScript({test::PageReply::Address("203.0.113.5")});

    auto service = Start("127.0.1.1");
    const auto mails = smtp.WaitForMessages(2, kGenerous);
    ASSERT_EQ(mails.size(), 2u) << test::ReadFile(dataDir_ / "stderr");
    ASSERT_TRUE(test::WaitUntil([&] { return !test::ReadFile(programDir_ / "corvane.log").empty(); }, kGenerous));
    EXPECT_EQ(StatusLocalAddress(), kAddress);
    Stop(*service);

    const std::string line = std::string("Local IP Address: ") + kAddress;
    const std::string email = mails[0].DecodedBody();
    EXPECT_TRUE(email.ends_with("\r\n" + line)) << email;
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"5555555555@sms.alpha.test"});
    EXPECT_TRUE(mails[1].DecodedBody().ends_with("\n" + line)) << mails[1].DecodedBody();
    const std::string log = test::ReadFile(programDir_ / "corvane.log");
    EXPECT_TRUE(log.ends_with(std::string(",203.0.113.5,") + kAddress + "\r\n")) << log;
}

// The status is answered from what the service keeps, so it must learn of a change the moment
// the kernel makes it: asked right after a change, the status already shows it.
TEST_F(LocalAddress, StatusShowsANewAddressAndHostNameAtOnce) {
    Interface("cvlan", std::string(kAddress) + "/24", true);
    net_.Ip({"route", "add", "default", "via", "198.51.100.1", "dev", "cvlan"});
    auto service = Start("127.0.1.1");
    for (int i = 0; i < 20; ++i) ASSERT_EQ(StatusLocalAddress(), kAddress);

    const std::vector<std::pair<std::string, std::string>> moves = {{"198.51.100.23/24", "198.51.100.77/24"},
                                                                    {"198.51.100.77/24", "198.51.100.78/24"}};
    for (const auto& [from, to] : moves) {
        net_.Ip({"addr", "del", from, "dev", "cvlan"});  // takes the default route with it
        net_.Ip({"addr", "add", to, "dev", "cvlan"});
        net_.Ip({"route", "add", "default", "via", "198.51.100.1", "dev", "cvlan"});
        EXPECT_EQ(StatusLocalAddress(), to.substr(0, to.find('/')));
    }

    for (const std::string name : {"cvrenamed-one", "cvrenamed-two"}) {
        std::string output;
        ASSERT_EQ(test::RunCommand({"nsenter", "-t", std::to_string(service->pid()), "-u", "hostname", name}, &output),
                  0)
            << output;
        const StringList status = Status();
        ASSERT_EQ(status.size(), 4u);
        EXPECT_EQ(status[1], name);
        EXPECT_EQ(status[3], "198.51.100.78");
    }
    Stop(*service);
}

struct NetworkCase {
    const char* name;
    bool defaultRoute;    // through the interface with 198.51.100.23
    bool lanUp;           // that interface up
    bool downFirst;       // an interface that is down, with 192.0.2.9, listed before it
    const char* hostAddress;  // what the host name resolves to
    const char* expected;
};

void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

class LocalAddressCases : public LocalAddress, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(LocalAddressCases, StatusShowsTheMachinesNetworkAddress) {
    const NetworkCase& c = GetParam();
    if (c.downFirst) Interface("cvdown", "192.0.2.9/24", false);
    Interface("cvlan", std::string(kAddress) + "/24", c.lanUp);
    if (c.defaultRoute) net_.Ip({"route", "add", "default", "via", "198.51.100.1", "dev", "cvlan"});
    auto service = Start(c.hostAddress);
    EXPECT_EQ(StatusLocalAddress(), c.expected);
    Stop(*service);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, LocalAddressCases,
    ::testing::Values(
        NetworkCase{"NoDefaultRouteFirstUpInterface", false, true, true, "127.0.1.1", kAddress},
        NetworkCase{"InterfaceDownHostNameLoopback", false, false, true, "127.0.1.1", "No. IP Address"},
        NetworkCase{"OnlyLoopbackHostNameResolves", false, false, false, "203.0.113.77", "203.0.113.77"},
        NetworkCase{"OnlyLoopbackHostNameLoopback", false, false, false, "127.0.1.1", "No. IP Address"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
