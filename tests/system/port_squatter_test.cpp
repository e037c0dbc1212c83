// A local user who takes the control port while the service is down: the clients send it
// nothing, and say why. Then the real service on the same port is served as before.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 60s;
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};

// tests/support/port_squatter.py on a port, run behind a prefix (setpriv for another user).
class Squatter {
public:
    Squatter(std::uint16_t port, const std::string& mode, const std::vector<std::string>& prefix) {
        std::vector<std::string> args = prefix;
        // Passed as text: the user it runs as may not read the source tree.
        args.insert(args.end(), {test::Python(), "-c",
                                 test::ReadFile(test::SourceDir() / "tests/support/port_squatter.py"),
                                 std::to_string(port), mode});
        process_ = std::make_unique<test::Process>(
            test::Process::Options{.args = args, .stdoutFile = dir_ / "out", .stderrFile = dir_ / "err"});
        ready_ = test::WaitUntil([&] { return Output().find("ready\n") != std::string::npos; }, kGenerous);
    }

    bool Ready() const { return ready_; }
    std::string Output() const { return test::ReadFile(dir_ / "out") + test::ReadFile(dir_ / "err"); }

    // Ends it; the bytes it received in all, nullopt when it did not report them.
    std::optional<long> BytesReceived() {
        process_->Signal(SIGTERM);
        if (!process_->Wait(kGenerous)) return std::nullopt;
        const std::string out = test::ReadFile(dir_ / "out");
        const auto at = out.find("bytes ");
        if (at == std::string::npos) return std::nullopt;
        return std::stol(out.substr(at + 6));
    }

private:
    test::TempDir dir_;
    std::unique_ptr<test::Process> process_;
    bool ready_ = false;
};

struct Outcome {
    int exit = -1;
    std::string output;
};

// corvanectl on the port with a secret on standard input, the way an administrator adds one.
Outcome Corvanectl(std::uint16_t port, const std::vector<std::string>& args, const std::string& input,
                   const std::map<std::string, std::string>& env = {}) {
    test::TempDir dir;
    test::WriteFile(dir / "in", input);
    std::string line = "'" + (test::BinDir() / "corvanectl").string() + "' --port " + std::to_string(port);
    for (const std::string& word : args) line += " '" + word + "'";
    line += " <'" + (dir / "in").string() + "'";
    Outcome outcome;
    outcome.exit = test::RunCommand({"/bin/sh", "-c", line}, &outcome.output, env);
    return outcome;
}

const std::vector<std::string> kDnsAdd = {"dns", "add", "home", "rfc2136", "home.example.test",
                                          "Server=127.0.0.1:53", "KeyName=ddns-key"};
const std::string kKeySecret = "c2VjcmV0LXRoYXQtbXVzdC1zdGF5LWhvbWU=\n";
const std::vector<std::string> kNotifyAdd = {"notify", "add"};
const std::string kNotifyUrl = "ntfy://:tk_squatted@ntfy.example.test/topic\n";

std::string NobodyText() {
    const passwd* nobody = getpwnam("nobody");
    return "runs as user nobody (" + std::to_string(nobody ? nobody->pw_uid : 65534) + "), not as root or the "
           "service's user _corvane";
}
const std::string kUnidentified = "the owner of the program listening there could not be identified";

TEST(PortSquatterSystemTest, ClientsSendNothingToAnotherUsersListenerAndSayWhy) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as nobody";
    struct Case {
        const char* what;
        const char* mode;
        std::string reason;
        // It may close before the client looks: then the client sees what the service does to a
        // user it does not serve, a close, and sends nothing either.
        bool mayCloseFirst = false;
    };
    const std::vector<Case> cases = {
        {"accepts and reads", "accept", NobodyText()},
        {"leaves connections in its queue", "queue", NobodyText()},
        // Once closed, its end reports uid 0: it must not pass for root.
        {"accepts and closes at once", "close", NobodyText(), true},
        // A handshake held open reports uid 0 as well.
        {"holds the handshake open", "defer", kUnidentified},
    };
    const std::string closedText = "CorvaneService closed the connection without an answer";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t port = test::FreeLoopbackPort();
        Squatter squatter(port, c.mode, kAsNobody);
        ASSERT_TRUE(squatter.Ready()) << squatter.Output();

        for (const auto& [args, input] : {std::pair{kDnsAdd, kKeySecret}, std::pair{kNotifyAdd, kNotifyUrl}}) {
            const Outcome o = Corvanectl(port, args, input);
            const bool closed = c.mayCloseFirst && o.exit == 1 && o.output.find(closedText) != std::string::npos;
            if (!closed) {
                EXPECT_EQ(o.exit, 3) << o.output;
                EXPECT_NE(o.output.find("Nothing was sent to 127.0.0.1:" + std::to_string(port) + ": "),
                          std::string::npos)
                    << o.output;
                EXPECT_NE(o.output.find(c.reason), std::string::npos) << o.output;
            }
            EXPECT_EQ(o.output.find("Added"), std::string::npos) << o.output;
        }
        // The library the desktop program uses refuses the same way, with a type of its own.
        ControlClientOptions options(port);
        options.timeout = 30s;
        try {
            ControlClient(options).GetSettings();
            ADD_FAILURE() << "GetSettings went to the squatter";
        } catch (const ControlListenerError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        } catch (const ControlClosedError& e) {
            EXPECT_TRUE(c.mayCloseFirst) << e.what();
        }
        EXPECT_EQ(squatter.BytesReceived(), std::optional<long>(0)) << squatter.Output();
    }
}

// The counter-check: the same squatter gets the request from a client that may talk to it (its
// own user, or the user named as the service's), so a zero above is the client's doing.
TEST(PortSquatterSystemTest, ListenerOfTheClientsOwnOrTheServicesUserIsTalkedTo) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as nobody";
    struct Case {
        const char* what;
        std::vector<std::string> prefix;
        std::map<std::string, std::string> env;
    };
    const std::vector<Case> cases = {
        {"the client's own user", {}, {}},
        {"the service's user by CORVANE_SERVICE_USER", kAsNobody, {{"CORVANE_SERVICE_USER", "nobody"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint16_t port = test::FreeLoopbackPort();
        Squatter listener(port, "accept", c.prefix);
        ASSERT_TRUE(listener.Ready()) << listener.Output();
        // It never answers: the client gives up on its own time-out (no ControlListenerError).
        ControlClientOptions options(port);
        options.timeout = 1s;
        std::optional<test::ScopedEnv> user;
        if (!c.env.empty()) user.emplace("CORVANE_SERVICE_USER", c.env.at("CORVANE_SERVICE_USER").c_str());
        EXPECT_THROW(ControlClient(options).GetSettings(), ControlTimeoutError);
        const auto bytes = listener.BytesReceived();
        ASSERT_TRUE(bytes) << listener.Output();
        EXPECT_EQ(*bytes, static_cast<long>(std::string("GetSettings\r\n").size()));
    }
}

// The real service, root's, on a port a squatter held a moment ago: served as ever.
TEST(PortSquatterSystemTest, TheRealServiceIsServedOnThePortTheSquatterLeft) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to listen as nobody";
    const std::uint16_t port = test::FreeLoopbackPort();
    {
        Squatter squatter(port, "accept", kAsNobody);
        ASSERT_TRUE(squatter.Ready()) << squatter.Output();
        EXPECT_EQ(Corvanectl(port, {"show"}, "").exit, 3);
        EXPECT_EQ(squatter.BytesReceived(), std::optional<long>(0)) << squatter.Output();
    }
    test::TempDir dir;
    {
        Hive hive(dir / "registry.db");
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ,
                        StringValueData("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/getIP3.php"));
    }
    test::Process service(test::ConsoleServiceOptions(test::BinDir() / "CorvaneService", dir.path(), port, 24h));
    ASSERT_TRUE(test::WaitUntil([&] { return Corvanectl(port, {"show"}, "").exit == 0; }, kGenerous))
        << test::ReadFile(dir / "stderr") << test::ReadFile(dir / "stdout");
    const Outcome added = Corvanectl(port, kNotifyAdd, kNotifyUrl);
    EXPECT_EQ(added.exit, 0) << added.output;
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(kGenerous), std::optional<int>(0));
}

}  // namespace
}  // namespace corvane
