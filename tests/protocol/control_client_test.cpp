// The control client against small servers on 127.0.0.1 that answer well, badly or not at all.
#include "protocol/control_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/control_framing.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::string_literals;
using control::SocketFd;
using std::chrono::milliseconds;

// Accepts connections (one by default) on a free loopback port and hands each to the handler,
// one after the other on a thread.
class OneShotServer {
public:
    // The port stays 0 in addr, so the kernel picks a free one at bind and getsockname reads it
    // back. Listening starts before the constructor returns, so a client may connect at once: its
    // connection waits in the backlog until the thread accepts it.
    explicit OneShotServer(std::function<void(int fd)> handler, int connections = 1) {
        listener_ = SocketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_.Get(), 4) != 0 ||
            getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("test listener failed");
        }
        port_ = ntohs(addr.sin_port);
        // The thread uses this, so the server must stay where it was built. Handlers run on that
        // thread, and the locals they capture by reference must be declared before the server so
        // that they outlive the join in the destructor.
        thread_ = std::thread([this, connections, handler = std::move(handler)] {
            for (int i = 0; i < connections; ++i) {
                SocketFd connection(accept(listener_.Get(), nullptr, nullptr));
                if (!connection) return;
                // An exception that left the thread function would end the whole test process, so
                // it is turned into a test failure here. The connection closes at the end of each
                // pass, after the handler returns, and that close is what the client sees.
                try {
                    handler(connection.Get());
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "test server: " << e.what();
                }
            }
        });
    }
    // The shutdown has to come before the join, or a thread still waiting in accept would never
    // finish. A handler that is already running is not interrupted; the join waits for it to
    // return.
    ~OneShotServer() {
        shutdown(listener_.Get(), SHUT_RDWR);  // wakes an accept that never got a client
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

    ControlClient Client(std::optional<milliseconds> timeout = milliseconds(5000)) const {
        ControlClientOptions options;
        options.port = port_;
        options.timeout = timeout;
        return ControlClient(options);
    }

private:
    SocketFd listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The reader lives only for this call, so bytes it took beyond the first line are lost with it.
// That suits commands without a list; handlers that need the list as well keep one reader for
// both.
std::string ReadCommandLine(int fd) {
    control::SocketSource source(fd, milliseconds(5000));
    control::LineReader reader(source);
    return reader.ReadLine();
}

TEST(ControlClientTest, QuerySendsTheCommandAndReadsTheList) {
    std::string received;
    OneShotServer server([&](int fd) {
        // Stored before the reply goes out, so the command is there once the client has returned
        // the full list.
        received = ReadCommandLine(fd);
        control::WriteAll(fd, control::EncodeCountedList({"3", "host", "203.0.113.9", "10.0.0.2"}));
    });
    EXPECT_EQ(server.Client().UpdateStatus(), (StringList{"3", "host", "203.0.113.9", "10.0.0.2"}));
    EXPECT_EQ(received, "UpdateStatus");
}

TEST(ControlClientTest, EmptyAndNegativeCountsAreEmptyLists) {
    // The count is a signed 32-bit number, high byte first, so ff ff ff fe is -2. The s suffix
    // keeps the NUL bytes, which would otherwise end the text at once.
    for (const std::string& reply : {"\0\0\0\0"s, "\xff\xff\xff\xfe"s}) {
        OneShotServer server([&](int fd) {
            ReadCommandLine(fd);
            control::WriteAll(fd, reply);
        });
        EXPECT_TRUE(server.Client().GetCellularProviders().empty());
    }
}

TEST(ControlClientTest, SendWritesCommandAndListAndWaitsForTheClose) {
    std::string received;
    std::atomic<bool> closedByServer{false};
    // The last text ends in a CR of its own and travels as "value\r\r\n"; only the CR next to the
    // LF belongs to the line break, so the other one must arrive.
    const StringList request = {"18", "-1", "0", "value\r"};
    OneShotServer server([&](int fd) {
        control::SocketSource source(fd, milliseconds(5000));
        control::LineReader reader(source);
        received = reader.ReadLine();
        EXPECT_EQ(reader.ReadCountedList(), request);
        std::this_thread::sleep_for(milliseconds(100));  // the apply takes a while
        // Set before the handler returns and the connection closes. A client that returned right
        // after sending would come back during the sleep and find the flag still false.
        closedByServer = true;
    });
    server.Client().SaveSettings(request);
    EXPECT_TRUE(closedByServer) << "SaveSettings returned before the service closed the connection";
    EXPECT_EQ(received, "SaveSettings");
}

TEST(ControlClientTest, SaveSettingsCheckedReportsTheServicesAnswer) {
    const StringList request = {"18", "-1", "0", "value"};
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> error;  // nullopt: Saved
    };
    // The second text of the answer decides: exactly "OK" means saved, and the other texts here
    // come back word for word as the message of a ControlSaveError.
    const Case cases[] = {
        {"saved", control::EncodeCountedList({"1", "OK"}), std::nullopt},
        {"refused value", control::EncodeCountedList({"1", "'maybe' is not a valid boolean value"}),
         "'maybe' is not a valid boolean value"},
        {"ok in another letter case is an error text", control::EncodeCountedList({"1", "ok"}), "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command;
        OneShotServer server([&](int fd) {
            control::SocketSource source(fd, milliseconds(5000));
            control::LineReader reader(source);
            command = reader.ReadLine();
            EXPECT_EQ(reader.ReadCountedList(), request);
            control::WriteAll(fd, c.reply);
        });
        ControlClient client = server.Client();
        if (!c.error) {
            EXPECT_EQ(client.SaveSettingsChecked(request), SaveOutcome::Saved);
        } else {
            try {
                client.SaveSettingsChecked(request);
                ADD_FAILURE() << "no error";
            } catch (const ControlSaveError& e) {
                EXPECT_EQ(std::string(e.what()), *c.error);
            }
        }
        EXPECT_EQ(command, "SaveSettingsChecked");
    }
}

TEST(ControlClientTest, SaveSettingsCheckedFallsBackForAnOlderService) {
    // An older service closes the unknown command without reading on; the list then goes
    // again as SaveSettings on a connection of its own.
    const StringList request = {"18", "-1", "0", "value"};
    std::vector<std::string> commands;
    StringList saved;
    OneShotServer server(
        [&](int fd) {
            control::SocketSource source(fd, milliseconds(5000));
            control::LineReader reader(source);
            commands.push_back(reader.ReadLine());
            // The list of the first command stays unread, so its close can reach the client as a
            // reset instead of an orderly end; the fallback has to work either way.
            if (commands.back() == "SaveSettings") saved = reader.ReadCountedList();
        },
        2);
    // SaveSettings sends no answer, only a close, so success cannot be claimed as Saved.
    EXPECT_EQ(server.Client().SaveSettingsChecked(request), SaveOutcome::Unconfirmed);
    EXPECT_EQ(commands, (std::vector<std::string>{"SaveSettingsChecked", "SaveSettings"}));
    EXPECT_EQ(saved, request);
}

TEST(ControlClientTest, SaveSettingsCheckedWithABrokenAnswerDoesNotSaveAgain) {
    struct Case {
        const char* name;
        std::string reply;
    };
    // In each case the service has begun an answer, so it knew the command and may have saved
    // already; sending the list again could apply it twice. The first reply promises two lines and
    // ends after one, which GetSettings reports as ControlClosedError but which counts as
    // malformed here.
    const Case cases[] = {
        {"cut after the count", "\0\0\0\x02" "1\r\n"s},
        {"one line only", control::EncodeCountedList({"1"})},
        {"three lines", control::EncodeCountedList({"1", "OK", "more"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int connections = 0;
        OneShotServer server(
            [&](int fd) {
                ++connections;
                control::SocketSource source(fd, milliseconds(5000));
                control::LineReader reader(source);
                reader.ReadLine();
                reader.ReadCountedList();
                control::WriteAll(fd, c.reply);
            },
            1);
        EXPECT_THROW(server.Client().SaveSettingsChecked({"18", "0"}), ControlMalformedError);
        EXPECT_EQ(connections, 1);
    }
}

template <class Error>
void ExpectFailure(const char* name, std::function<void(int)> serve, std::optional<milliseconds> timeout = milliseconds(5000)) {
    // Each call has a server of its own, and the trace names the failing case. EXPECT_THROW also
    // accepts types derived from Error.
    SCOPED_TRACE(name);
    OneShotServer server(std::move(serve));
    ControlClient client = server.Client(timeout);
    EXPECT_THROW(client.GetSettings(), Error);
}

TEST(ControlClientTest, FailuresAreToldApart) {
    ExpectFailure<ControlClosedError>("closed without a reply", [](int fd) { ReadCommandLine(fd); });
    ExpectFailure<ControlClosedError>("closed inside the count", [](int fd) {
        ReadCommandLine(fd);
        control::WriteAll(fd, "\0\0"s);
    });
    ExpectFailure<ControlClosedError>("fewer lines than counted", [](int fd) {
        ReadCommandLine(fd);
        // The count is 0x16, so 22 lines are promised and two come. The literal is split because a
        // hex escape takes in every hex digit after it, and "\x1621" would be read as one
        // character.
        control::WriteAll(fd, "\0\0\0\x16" "21\r\nhost\r\n"s);
    });
    ExpectFailure<ControlClosedError>("closed in the middle of a line", [](int fd) {
        ReadCommandLine(fd);
        // The count is complete and "21" has arrived, but without its LF it must not pass as a
        // line.
        control::WriteAll(fd, "\0\0\0\x01" "21"s);
    });
    ExpectFailure<ControlMalformedError>("line over the limit", [](int fd) {
        ReadCommandLine(fd);
        // One line is promised and one comes with its line break, so its length is the only thing
        // wrong.
        control::WriteAll(fd, "\0\0\0\x01"s + std::string(control::kMaxLineBytes + 1, 'x') + "\r\n");
    });
    ExpectFailure<ControlTimeoutError>("no answer within the time-out", [](int fd) {
        ReadCommandLine(fd);
        char b;
        // Returning would close the connection and give ControlClosedError instead. The command
        // has been read by now, so the time-out runs out while the client waits for the reply, not
        // during the connect.
        recv(fd, &b, 1, 0);  // until the client gives up and closes
    }, milliseconds(200));
}

TEST(ControlClientTest, NothingListeningIsAConnectError) {
    ControlClientOptions options;
    options.port = test::FreeLoopbackPort();
    // Without a time-out and with one, a refused connect must give the same text: address, port
    // and the system's reason.
    for (auto timeout : {std::optional<milliseconds>{}, std::optional<milliseconds>{milliseconds(2000)}}) {
        options.timeout = timeout;
        ControlClient client(options);
        try {
            client.GetSettings();
            ADD_FAILURE() << "no error";
        } catch (const ControlConnectError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Could not connect to 127.0.0.1:" + std::to_string(options.port) + ": Connection refused");
        }
    }
}

TEST(ControlClientTest, PortDefaultsToTheEnvironment) {
    const char* old = std::getenv("CORVANE_CONTROL_PORT");
    // Copied because the pointer from getenv may no longer be valid after setenv or unsetenv.
    const std::string saved = old ? old : "";
    setenv("CORVANE_CONTROL_PORT", "12345", 1);
    // The environment is read when the options are built, so each check builds new ones after the
    // change.
    EXPECT_EQ(ControlClientOptions().port, 12345);
    unsetenv("CORVANE_CONTROL_PORT");
    EXPECT_EQ(ControlClientOptions().port, 9522);
    EXPECT_FALSE(ControlClientOptions().timeout.has_value());
    // If the variable was not set before, the unsetenv above has already restored that state. The
    // checks are EXPECT, not ASSERT, so a failed one still gets here.
    if (old) setenv("CORVANE_CONTROL_PORT", saved.c_str(), 1);
}

}  // namespace
}  // namespace corvane
