// The real service handed its control port by socket activation (systemd-socket-activate plays
// the service manager): it serves on the socket it is given, binds nothing itself, and refuses a
// socket that would serve more than 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/errors.h"
#include "protocol/control_client.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;
constexpr const char* kActivator = "/usr/bin/systemd-socket-activate";

// CorvaneService behind systemd-socket-activate, which listens on `listen` and starts the
// service, with the socket, at the first connection.
test::Process::Options Activated(const test::TempDir& dir, std::uint16_t port, const std::string& listen) {
    test::Process::Options service = test::ConsoleServiceOptions(test::BinDir() / "CorvaneService", dir.path(), port, 24h);
    std::vector<std::string> args = {kActivator, "--listen=" + listen};
    for (const auto& [name, value] : service.env) args.push_back("--setenv=" + name + "=" + value);
    args.insert(args.end(), service.args.begin(), service.args.end());
    service.args = args;
    return service;
}

class SocketActivation : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kActivator, X_OK) != 0) GTEST_SKIP() << "no systemd-socket-activate";
        test::StoreSettings(dir_ / "registry.db",
                            {{"PublicIPLookupURL", "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) +
                                                       "/getIP3.php"}});
    }
    test::TempDir dir_;
    const std::uint16_t port_ = test::FreeLoopbackPort();
};

TEST_F(SocketActivation, ServesOnThePassedSocketAndBindsNothingItself) {
    test::Process service(Activated(dir_, port_, "127.0.0.1:" + std::to_string(port_)));
    ASSERT_TRUE(test::WaitForPort(port_, kGenerous)) << test::ReadFile(dir_ / "stderr");
    // The first connection starts the service; had it bound the port itself, that would have
    // failed on the activator's listener and ended the start.
    ControlClientOptions options(port_);
    options.timeout = 30s;
    EXPECT_EQ(ControlClient(options).GetSettings().size(), 22u) << test::ReadFile(dir_ / "stderr");
    EXPECT_EQ(ControlClient(options).GetSettings().size(), 22u);
    EXPECT_EQ(test::ReadFile(dir_ / "events").find("Service failed"), std::string::npos) << test::ReadFile(dir_ / "events");
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(kGenerous), std::optional<int>(0)) << test::ReadFile(dir_ / "stderr");
}

TEST_F(SocketActivation, ASocketOnEveryAddressOrAnotherPortIsRefused) {
    struct Case {
        const char* what;
        std::string listen;  // what the activator passes
        std::uint16_t connectTo;
    };
    const std::uint16_t other = test::FreeLoopbackPort();
    const std::vector<Case> cases = {
        {"every address", "0.0.0.0:" + std::to_string(port_), port_},
        {"another port", "127.0.0.1:" + std::to_string(other), other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / "events");
        test::Process service(Activated(dir_, port_, c.listen));
        // The probe's connection starts the service.
        ASSERT_TRUE(test::WaitForPort(c.connectTo, kGenerous)) << test::ReadFile(dir_ / "stderr");
        EXPECT_EQ(service.Wait(kGenerous), std::optional<int>(1)) << test::ReadFile(dir_ / "stderr");
        EXPECT_NE(test::ReadFile(dir_ / "events")
                      .find("Service failed on start: The socket passed by the service manager is not a TCP "
                            "listener on 127.0.0.1:" +
                            std::to_string(port_)),
                  std::string::npos)
            << test::ReadFile(dir_ / "events") << test::ReadFile(dir_ / "stderr");
    }
}

}  // namespace
}  // namespace corvane
