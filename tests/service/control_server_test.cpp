// The control server run in this process: dispatch, threads, start and stop.
#include "service/control_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/control_client.h"
#include "common/control_framing.h"
#include "common/errors.h"
#include "support/control_wire.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::string_literals;
using control::SocketFd;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWait = seconds(30);

using test::RawExchange;
using test::ReadUntilClosed;

SocketFd ConnectTo(std::uint16_t port) { return test::ConnectLoopback(port); }

class ControlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_.hive = std::make_unique<Hive>(dir_ / "registry.db");
        context_.protector = std::make_unique<DataProtector>(MachineKeyPathFor(dir_ / "registry.db"));
        port_ = test::FreeLoopbackPort();
        server_ = std::make_unique<ControlServer>(context_, port_);
        server_->Start();
    }

    // Opens idle connections no faster than the listen backlog of 15 allows: every ten, wait
    // for the server to have taken them (an overflowing backlog stalls connects for a second).
    std::vector<SocketFd> OpenIdle(std::size_t count) const {
        std::vector<SocketFd> idle;
        const std::size_t before = server_->WorkerThreads();
        for (std::size_t i = 0; i < count; ++i) {
            idle.push_back(ConnectTo(port_));
            if (!idle.back()) throw std::runtime_error("connect failed");
            if (i % 10 == 9 || i + 1 == count) {
                const std::size_t want = std::max(before, i + 1);  // idle workers take the first ones
                test::WaitUntil([&] { return server_->WorkerThreads() >= want; }, kWait);
            }
        }
        return idle;
    }

    ControlClient Client() const {
        ControlClientOptions options;
        options.port = port_;
        options.timeout = milliseconds(10000);
        return ControlClient(options);
    }

    test::TempDir dir_;
    ServiceContext context_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ControlServer> server_;
};

TEST_F(ControlServerTest, DispatchBeforeTheTablesAreLoaded) {
    struct Case {
        const char* name;
        std::string request;
        std::string replyStart;  // empty: no reply at all
        std::size_t lines;
        bool halfClose = false;  // the client ends its side after sending
    };
    const Case cases[] = {
        {"GetSettings", "GetSettings\r\n", "\0\0\0\x16" "21\r\n"s, 22},
        {"LF alone", "GetSettings\n", "\0\0\0\x16" "21\r\n"s, 22},
        {"UpdateStatus", "UpdateStatus\r\n", "\0\0\0\x04" "3\r\n"s, 4},
        {"carriers before the load: the empty list", "GetCellularProviders\r\n", "\0\0\0\0"s, 0},
        {"lower case", "getsettings\r\n", "", 0},
        {"trailing blank", "GetSettings \r\n", "", 0},
        {"leading blank", " GetSettings\r\n", "", 0},
        {"unknown", "Shutdown\r\n", "", 0},
        {"empty line", "\r\n", "", 0},
        {"end of stream before the LF", "GetSettings", "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = RawExchange(port_, c.request, c.halfClose);
        if (c.replyStart.empty()) {
            EXPECT_EQ(reply, "");
            continue;
        }
        ASSERT_EQ(reply.substr(0, c.replyStart.size()), c.replyStart);
        control::MemorySource source(reply);
        control::LineReader reader(source);
        EXPECT_EQ(reader.ReadCountedList().size(), c.lines);
        EXPECT_THROW(reader.ReadCount(), ControlClosedError) << "bytes after the list";
    }
    // The initial values: SMSTextProvider "-1", every boolean "0".
    const StringList settings = Client().GetSettings();
    ASSERT_EQ(settings.size(), 22u);
    EXPECT_EQ(settings[16], "-1");
    EXPECT_EQ(settings[4], "0");
}

TEST_F(ControlServerTest, SaveSettingsThenGetSettings) {
    StringList request = {"18", "-1", "0", "True", "0", "a@example.com", "smtp.example.com", "587", "1", "0",
                          "user", "secret\r", "5550100", "2", "/bin/true", "ftp.example.com", "fu", "fp", "false"};
    Client().SaveSettings(request);
    const StringList settings = Client().GetSettings();
    ASSERT_EQ(settings.size(), 22u);
    StringList expected = request;
    expected[3] = "-1";   // "True" comes back in the written form
    expected[8] = "-1";   // "1"
    expected[18] = "0";   // "false"
    for (std::size_t j = 1; j <= 18; ++j) EXPECT_EQ(settings[j + 3], expected[j]) << "line " << j;
}

TEST_F(ControlServerTest, StartOnATakenPortFailsWithTheSystemMessage) {
    ControlServer second(context_, port_);
    try {
        second.Start();
        FAIL() << "a second listener on the same port started";
    } catch (const CorvaneError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Could not bind socket 127.0.0.1:" + std::to_string(port_) + ": Address already in use");
    }
    second.Stop();
    EXPECT_EQ(Client().UpdateStatus().size(), 4u) << "the first server must go on";
}

TEST_F(ControlServerTest, StopClosesOpenConnectionsAndStopsListening) {
    std::vector<SocketFd> idle = OpenIdle(5);
    control::WriteAll(idle[0].Get(), "GetSett");  // half a command line
    ASSERT_TRUE(test::WaitUntil([&] { return server_->WorkerThreads() >= 5; }, kWait));
    server_->Stop();
    EXPECT_EQ(server_->WorkerThreads(), 0u);
    for (auto& fd : idle) EXPECT_EQ(ReadUntilClosed(fd.Get()), "");
    EXPECT_FALSE(ConnectTo(port_)) << "still listening after Stop";
    EXPECT_THROW(Client().GetSettings(), ControlConnectError);

    server_->Start();  // and it can listen again
    EXPECT_EQ(Client().GetSettings().size(), 22u);
}

TEST_F(ControlServerTest, IdleConnectionsDoNotHoldUpOthers) {
    std::vector<SocketFd> idle = OpenIdle(40);
    ASSERT_TRUE(test::WaitUntil([&] { return server_->WorkerThreads() >= 40; }, kWait));
    EXPECT_EQ(Client().GetSettings().size(), 22u);
    EXPECT_EQ(Client().UpdateStatus().size(), 4u);
}

TEST_F(ControlServerTest, ThreadsAreReusedAndExtraIdleOnesGoAway) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Client().GetSettings().size(), 22u);
    // One connection at a time needs a thread or two, not one per connection.
    EXPECT_LE(server_->WorkerThreads(), 6u);

    std::vector<SocketFd> idle = OpenIdle(30);
    ASSERT_TRUE(test::WaitUntil([&] { return server_->WorkerThreads() >= 30; }, kWait));
    idle.clear();
    EXPECT_TRUE(test::WaitUntil([&] { return server_->WorkerThreads() <= 4; }, kWait))
        << server_->WorkerThreads() << " workers still alive";
    EXPECT_EQ(Client().GetSettings().size(), 22u);
}

TEST_F(ControlServerTest, ConcurrentCommandsAllGetWholeReplies) {
    std::atomic<int> bad{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                try {
                    if (t % 4 == 3) {
                        StringList request(19, "0");
                        request[0] = "18";
                        request[5] = "user" + std::to_string(i) + "@example.com";
                        Client().SaveSettings(request);
                    } else if (t % 2 == 0) {
                        if (Client().GetSettings().size() != 22) ++bad;
                    } else if (Client().UpdateStatus().size() != 4) {
                        ++bad;
                    }
                } catch (const ControlError&) {
                    ++bad;
                }
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace corvane
