// The control server run in this process: dispatch, threads, start and stop.
#include "service/control_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "protocol/control_client.h"
#include "protocol/control_framing.h"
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
        server_ = std::make_unique<ControlServer>(context_, port_, Timeout());
        server_->Start();
        if (AcceptAtOnce()) server_->AcceptRequests();
    }

    // The service calls AcceptRequests once its tables are loaded; most tests need not wait.
    virtual bool AcceptAtOnce() const { return true; }
    // Long enough that no connection of a slow run is closed under a test's feet.
    virtual milliseconds Timeout() const { return std::chrono::minutes(10); }

    // Opens idle connections no faster than the listen backlog of 15 allows: every ten, wait
    // for the server to have taken them (an overflowing backlog stalls connects for a second).
    std::vector<SocketFd> OpenIdle(std::size_t count) const {
        std::vector<SocketFd> idle;
        const std::size_t before = server_->OpenConnections();
        for (std::size_t i = 0; i < count; ++i) {
            idle.push_back(ConnectTo(port_));
            if (!idle.back()) throw std::runtime_error("connect failed");
            if (i % 10 == 9 || i + 1 == count) {
                test::WaitUntil([&] { return server_->OpenConnections() >= before + i + 1; }, kWait);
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
    ASSERT_TRUE(test::WaitUntil([&] { return server_->OpenConnections() >= 5; }, kWait));
    server_->Stop();
    EXPECT_EQ(server_->Threads(), 0u);
    EXPECT_EQ(server_->OpenConnections(), 0u);
    for (auto& fd : idle) EXPECT_EQ(ReadUntilClosed(fd.Get()), "");
    EXPECT_FALSE(ConnectTo(port_)) << "still listening after Stop";
    EXPECT_THROW(Client().GetSettings(), ControlConnectError);

    server_->Start();  // and it can listen again
    EXPECT_EQ(Client().GetSettings().size(), 22u);
}

TEST_F(ControlServerTest, IdleConnectionsHoldNoThreadAndDoNotHoldUpOthers) {
    std::vector<SocketFd> idle = OpenIdle(40);
    // Some have sent part of a line, one a command and part of its list: all of them wait
    // without a thread of their own.
    for (std::size_t i = 0; i < idle.size(); i += 4) control::WriteAll(idle[i].Get(), "GetSett");
    control::WriteAll(idle[1].Get(), "SaveSettings\r\n\0\0\0\x13" "18\r\n-1\r\n"s);
    EXPECT_EQ(Client().GetSettings().size(), 22u);
    EXPECT_EQ(Client().UpdateStatus().size(), 4u);
    // The two answered connections close right after their reply has gone out.
    EXPECT_TRUE(test::WaitUntil([&] { return server_->OpenConnections() == 40u; }, kWait))
        << server_->OpenConnections() << " open";
    EXPECT_LE(server_->Threads(), kMostServerThreads) << "a thread per waiting connection";

    // The slow ones go on where they stopped.
    control::WriteAll(idle[0].Get(), "ings\r\n");
    const std::string reply = ReadUntilClosed(idle[0].Get());
    EXPECT_EQ(reply.substr(0, 8), "\0\0\0\x16" "21\r\n"s);
}

TEST_F(ControlServerTest, ThreadsStayFewAndBounded) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(Client().GetSettings().size(), 22u);
    // One connection at a time never needs a thread per connection; how many of the pool's
    // threads wake for them depends on the scheduler, so only the pool's bound is certain.
    EXPECT_LE(server_->Threads(), kMostServerThreads);

    std::vector<std::thread> clients;
    std::atomic<int> bad{0};
    for (int t = 0; t < 32; ++t) {
        clients.emplace_back([&] {
            for (int i = 0; i < 20; ++i) bad += Client().UpdateStatus().size() != 4;
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_LE(server_->Threads(), kMostServerThreads);
    EXPECT_GE(server_->Threads(), 1u);
}

TEST_F(ControlServerTest, LargeReplyToAClientThatReadsSlowly) {
    // A GetSettings reply far larger than the socket's buffers: the rest waits for the reader
    // without a thread, and comes whole.
    const std::string big(control::kMaxLineBytes - 1, 'x');
    for (auto field : {&TServiceSettings::EmailAddress, &TServiceSettings::SMTPServer, &TServiceSettings::SMTPUsername,
                       &TServiceSettings::SMTPPassword, &TServiceSettings::RunProgramPath, &TServiceSettings::FTPHost,
                       &TServiceSettings::FTPUsername, &TServiceSettings::FTPPassword}) {
        context_.settings.Set(field, big);
    }
    SocketFd fd = ConnectTo(port_);
    const int small = 4096;
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    control::WriteAll(fd.Get(), "GetSettings\r\n");
    std::this_thread::sleep_for(milliseconds(200));  // let the server fill the socket and wait
    EXPECT_EQ(Client().UpdateStatus().size(), 4u) << "the waiting reply held up another client";
    const std::string reply = ReadUntilClosed(fd.Get());
    control::MemorySource source(reply);
    control::LineReader reader(source);
    const StringList settings = reader.ReadCountedList();
    ASSERT_EQ(settings.size(), 22u);
    EXPECT_EQ(settings[8], big);
    EXPECT_EQ(settings[20], big);
}

class ControlServerTimeoutTest : public ControlServerTest {
protected:
    milliseconds Timeout() const override { return milliseconds(1000); }
};

TEST_F(ControlServerTimeoutTest, IdleAndSlowConnectionsAreClosedAtTheirTime) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<SocketFd> idle = OpenIdle(20);
    control::WriteAll(idle[1].Get(), "GetSett");
    // A reply far larger than the socket's buffers, never read.
    const std::string big(control::kMaxLineBytes - 1, 'x');
    for (auto field : {&TServiceSettings::EmailAddress, &TServiceSettings::SMTPServer, &TServiceSettings::FTPHost,
                       &TServiceSettings::RunProgramPath, &TServiceSettings::FTPUsername}) {
        context_.settings.Set(field, big);
    }
    const int small = 4096;
    setsockopt(idle[2].Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    control::WriteAll(idle[2].Get(), "GetSettings\r\n");
    // A save that announces 2^31-1 lines and keeps sending them, slowly.
    control::WriteAll(idle[3].Get(), "SaveNamedSettings\r\n\x7f\xff\xff\xff" "1\r\n"s);
    std::atomic<bool> done{false};
    std::thread slow([&] {
        while (!done && ::send(idle[3].Get(), "WebhookBody=x\r\n", 15, MSG_NOSIGNAL) == 15)
            std::this_thread::sleep_for(milliseconds(50));
    });

    // Others are served meanwhile, and their connections close as always.
    EXPECT_EQ(Client().GetSettings().size(), 22u);
    const bool allClosed = test::WaitUntil([&] { return server_->OpenConnections() == 0; }, kWait);
    done = true;
    slow.join();
    ASSERT_TRUE(allClosed) << server_->OpenConnections() << " still open";
    EXPECT_GE(std::chrono::steady_clock::now() - start, Timeout());
    for (std::size_t i = 0; i < idle.size(); ++i) {
        if (i == 2) continue;  // part of its reply came first
        EXPECT_EQ(ReadUntilClosed(idle[i].Get(), seconds(5)), "") << i;
    }
    EXPECT_LE(server_->Threads(), kMostServerThreads);
    EXPECT_EQ(Client().UpdateStatus().size(), 4u);
}

class ControlServerBeforeLoadTest : public ControlServerTest {
protected:
    bool AcceptAtOnce() const override { return false; }
};

TEST_F(ControlServerBeforeLoadTest, EarlyConnectionsWaitForTheLoadedSettings) {
    // A burst of connections before the settings are loaded: none is answered yet, none with
    // the blank initial values afterwards.
    std::vector<SocketFd> early;
    for (int i = 0; i < 12; ++i) {
        early.push_back(ConnectTo(port_));
        control::WriteAll(early.back().Get(), i % 2 ? "GetSettings\r\n" : "UpdateStatus\r\n");
    }
    ASSERT_TRUE(test::WaitUntil([&] { return server_->OpenConnections() >= early.size(); }, kWait));
    pollfd p{early[0].Get(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0) << "answered before the settings were loaded";

    context_.settings.Set(&TServiceSettings::SMTPServer, std::string("smtp.example.com"));
    context_.settings.Set(&TServiceSettings::PublicIPAddress, std::string("203.0.113.7"));
    server_->AcceptRequests();
    for (std::size_t i = 0; i < early.size(); ++i) {
        const std::string reply = ReadUntilClosed(early[i].Get());
        control::MemorySource source(reply);
        control::LineReader reader(source);
        const StringList list = reader.ReadCountedList();
        ASSERT_EQ(list.size(), i % 2 ? 22u : 4u) << i;
        EXPECT_EQ(list[2], "203.0.113.7") << i;
        if (i % 2) {
            EXPECT_EQ(list[9], "smtp.example.com") << i;
        }
    }
}

TEST_F(ControlServerTest, SaveSettingsCheckedAnswersOkOrTheError) {
    StringList good(19, "0");
    good[0] = "18";
    good[5] = "a@example.com";
    good[7] = "25";  // a port that can work
    good[12] = "";   // no phone number (one is 10 digits)
    EXPECT_EQ(RawExchange(port_, "SaveSettingsChecked\r\n" + control::EncodeCountedList(good)),
              control::EncodeCountedList({"1", "OK"}));
    EXPECT_EQ(Client().GetSettings()[8], "a@example.com");

    struct Case {
        const char* name;
        StringList request;
        std::string error;
    };
    StringList badBoolean = good;
    badBoolean[2] = "maybe";
    StringList shortList(good.begin(), good.begin() + 6);
    const Case cases[] = {
        {"bad boolean on line 2", badBoolean, "'maybe' is not a valid boolean value"},
        {"six lines", shortList, "List index out of bounds (6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = RawExchange(port_, "SaveSettingsChecked\r\n" + control::EncodeCountedList(c.request));
        control::MemorySource source(reply);
        control::LineReader reader(source);
        EXPECT_EQ(reader.ReadCountedList(), (StringList{"1", c.error}));
    }
}

// The history log where the service keeps it: read line by line, cleared, and an unreadable log
// closed without a reply (never shown as an empty history).
TEST_F(ControlServerTest, HistoryLogIsServedAndCleared) {
    const auto log = dir_ / "history" / "corvane.log";
    test::ScopedEnv where("CORVANE_HISTORY_LOG", log.c_str());
    EXPECT_EQ(RawExchange(port_, "GetHistoryLog\r\n"), control::EncodeCountedList({"0"})) << "no log yet";

    std::filesystem::create_directory(log.parent_path());
    test::WriteFile(log, "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\nd2,2001:db8::1,l2\r\n");
    EXPECT_EQ(RawExchange(port_, "GetHistoryLog\r\n"),
              control::EncodeCountedList({"2", "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20", "d2,2001:db8::1,l2"}));
    EXPECT_EQ(Client().GetHistoryLog(),
              (std::vector<StringList>{{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
                                       {"d2", "2001:db8::1", "l2"}}));

    EXPECT_EQ(RawExchange(port_, "ClearHistoryLog\r\n"), control::EncodeCountedList({"1", "OK"}));
    EXPECT_FALSE(std::filesystem::exists(log));
    auto client = Client();
    ASSERT_TRUE(HistoryFromService(client).has_value());
    EXPECT_TRUE(HistoryFromService(client)->empty());

    std::filesystem::create_directory(log);  // there, but no file to read
    EXPECT_EQ(RawExchange(port_, "GetHistoryLog\r\n"), "");
    EXPECT_THROW(client.GetHistoryLog(), ControlClosedError);
    EXPECT_FALSE(HistoryFromService(client).has_value());
}

TEST_F(ControlServerTest, NamedSettingsAreSavedAndAnsweredByName) {
    // Nothing stored: every web hook setting, the method and the content type at their defaults.
    EXPECT_EQ(RawExchange(port_, "GetNamedSettings\r\n"),
              control::EncodeCountedList({"6", "WebhookEnabled=", "WebhookURL=", "WebhookMethod=POST",
                                          "WebhookContentType=text/plain; charset=utf-8", "WebhookHeaders=",
                                          "WebhookBody="}));

    const NamedValues saved = {{"WebhookBody", "{\"ip\": \"[[PublicIPAddress]]\"}\n"},
                               {"WebhookURL", "https://push.example/t?token=Query-Secret"},
                               {"WebhookHeaders", "Title: A\r\nAuthorization: Bearer Header-Secret"},
                               {"WebhookEnabled", "True"}};
    EXPECT_EQ(RawExchange(port_, "SaveNamedSettings\r\n" + control::EncodeCountedList(NamedValueList(saved))),
              control::EncodeCountedList({"1", "OK"}));
    const NamedValues back = Client().GetNamedSettings();
    for (const auto& [name, value] : saved) {
        ASSERT_NE(FindNamedValue(back, name), nullptr) << name;
        EXPECT_EQ(*FindNamedValue(back, name), value) << name;
    }
    // The address and the headers hold tokens: never stored in the clear.
    for (const char* name : {"WebhookURL", "WebhookHeaders"}) {
        const auto stored = context_.hive->ReadValue(kSettingsKey, name);
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(stored->type, ValueType::REG_BINARY) << name;
        EXPECT_EQ(stored->data.find("Secret"), std::string::npos) << name;
    }
    EXPECT_EQ(context_.hive->ReadValue(kSettingsKey, "WebhookBody")->type, ValueType::REG_SZ);
    // The lists of the older commands keep their shape.
    EXPECT_EQ(Client().GetSettings().size(), 22u);

    struct Case {
        const char* name;
        StringList request;
        std::string error;
        const char* methodAfter = "PUT";  // the line before the refused one is stored...
    };
    const Case cases[] = {
        // The metrics file names a file the service replaces: the hive only, never the port.
        {"the metrics file", {"2", "WebhookMethod=PUT", "MetricsFile=/etc/cron.d/x.prom"},
         "'MetricsFile' is not a setting that can be saved by name"},
        {"a setting of the lists", {"2", "WebhookMethod=PUT", "SMTPServer=evil.example"},
         "'SMTPServer' is not a setting that can be saved by name"},
        {"a name in another case", {"2", "WebhookMethod=PUT", "webhookbody=x"},
         "'webhookbody' is not a setting that can be saved by name"},
        {"a boolean that is none", {"2", "WebhookMethod=PUT", "WebhookEnabled=maybe"},
         "'maybe' is not a valid boolean value"},
        // ...unless the list cannot be read at all.
        {"no equals sign", {"2", "WebhookMethod=PUT", "WebhookBody"}, "Setting line 2 is not of the form Name=value",
         "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettingValue(context_.Storage(), "WebhookMethod", "GET");
        const std::string reply = RawExchange(port_, "SaveNamedSettings\r\n" + control::EncodeCountedList(c.request));
        EXPECT_EQ(reply, control::EncodeCountedList({"1", c.error}));
        EXPECT_EQ(ReadSettingText(context_.Storage(), "WebhookMethod"), c.methodAfter);
        EXPECT_FALSE(context_.hive->ReadValue(kSettingsKey, "MetricsFile"));
        EXPECT_EQ(Client().GetSettings()[9], "");
        EXPECT_EQ(ReadSettingText(context_.Storage(), "WebhookBody"), saved[0].second);
    }
    try {
        Client().SaveNamedSettings({{"MetricsFile", "/tmp/x.prom"}});
        ADD_FAILURE() << "the metrics file was taken";
    } catch (const ControlSaveError& e) {
        EXPECT_STREQ(e.what(), "'MetricsFile' is not a setting that can be saved by name");
    }
}

// A value set in the hive directly may be longer than a line.
TEST_F(ControlServerTest, ALongNamedValueReadsBackAndALongOneIsNotSaved) {
    const std::string prefix = "WebhookBody=";
    // Backslashes where the line reaches its limit: a cut inside an escape broke the reply.
    for (std::size_t shift = 0; shift < 2; ++shift) {
        const std::string value = std::string(kMaxNamedValueLine - prefix.size() - 1 - shift, 'x') + "\\\\\\";
        WriteSettingValue(context_.Storage(), "WebhookBody", value);
        NamedValues back;
        ASSERT_NO_THROW(back = Client().GetNamedSettings());
        ASSERT_NE(FindNamedValue(back, "WebhookBody"), nullptr);
        const std::string& shown = *FindNamedValue(back, "WebhookBody");
        EXPECT_EQ(shown, value.substr(0, shown.size()));
    }

    WriteSettingValue(context_.Storage(), "WebhookBody", "kept");
    const std::string tooLong(kMaxNamedValueLine - prefix.size() + 1, 'y');
    EXPECT_THROW(Client().SaveNamedSettings({{"WebhookBody", tooLong}}), CorvaneError);
    // A line cut by a writer at the framing's limit is refused, not stored cut.
    EXPECT_EQ(RawExchange(port_, "SaveNamedSettings\r\n" +
                                     control::EncodeCountedList({"1", prefix + std::string(20000, 'y')})),
              control::EncodeCountedList({"1", "The value of 'WebhookBody' is too long: at most 16382 bytes with "
                                               "its name, each line break and backslash counted twice"}));
    EXPECT_EQ(ReadSettingText(context_.Storage(), "WebhookBody"), "kept");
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

TEST_F(ControlServerTest, SavesWaitingOnALockedHiveHoldUpNoRead) {
    constexpr int kSaves = 4;
    StringList request(19, "0");
    request[0] = "18";
    request[5] = "held@example.com";
    std::atomic<int> answered{0};
    std::vector<std::string> replies(kSaves);
    // Another process holds the hive: every save waits on it until the hold ends, which also
    // happens when the test fails half-way, so no saver is left behind.
    struct HiveHold {
        sqlite3* db = nullptr;
        std::vector<std::thread> savers;
        void End() {
            if (db) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close(db);
                db = nullptr;
            }
            for (auto& t : savers) t.join();
            savers.clear();
        }
        ~HiveHold() { End(); }
    } hold;
    ASSERT_EQ(sqlite3_open((dir_ / "registry.db").c_str(), &hold.db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(hold.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    for (int i = 0; i < kSaves; ++i) {
        hold.savers.emplace_back([&, i] {
            try {
                replies[i] = RawExchange(port_, "SaveSettingsChecked\r\n" + control::EncodeCountedList(request));
            } catch (const ControlError&) {
                // left empty: reported below
            }
            ++answered;
        });
    }
    ASSERT_TRUE(test::WaitUntil([&] { return server_->OpenConnections() >= kSaves; }, kWait))
        << "the saves were not even taken";
    std::this_thread::sleep_for(milliseconds(300));  // let their requests arrive

    try {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(Client().GetSettings().size(), 22u);
            EXPECT_EQ(Client().UpdateStatus().size(), 4u);
        }
    } catch (const ControlError& e) {
        ADD_FAILURE() << "a read waited behind the saves: " << e.what();
    }
    EXPECT_EQ(answered.load(), 0) << "the saves did not wait on the hive, so the reads proved nothing";

    hold.End();
    for (const auto& reply : replies) EXPECT_FALSE(reply.empty()) << "a save closed without an answer";
    EXPECT_LE(server_->Threads(), kMostServerThreads);
}

}  // namespace
}  // namespace corvane
