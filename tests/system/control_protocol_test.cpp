// The control protocol against the real CorvaneService process, byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/control_client.h"
#include "common/control_framing.h"
#include "common/errors.h"
#include "platform/registry.h"
#include "support/control_wire.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWait = seconds(60);

const StringList kSaveRequest = {"18", "-1", "0", "-1", "0", "alerts@example.com", "smtp.example.com", "587",
                                 "-1", "-1", "mailuser", "mailpass", "5550100", "1", "/usr/bin/true",
                                 "ftp.example.com", "ftpuser", "ftppass", "0"};
const char* const kConfigNames[18] = {"EmailEnabled", "SMSTextEnabled", "RunProgramEnabled", "FTPEnabled",
                                      "EmailAddress", "SMTPServer", "SMTPPort", "SMTPUseSSL", "SMTPAuthenticate",
                                      "SMTPUsername", "SMTPPassword", "SMSTextPhoneNumber", "SMSTextProvider",
                                      "RunProgramPath", "FTPHost", "FTPUsername", "FTPPassword", "HideSysTrayIcon"};

// A field of /proc/<pid>/status as a number (kB for VmRSS).
long ProcStatus(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// One CorvaneService in the foreground on a free port, with its own hive and event log; its
// address check goes to a closed local port and fails at once.
class Service {
public:
    struct Options {
        std::map<std::string, std::string> carriers{};  // none: no carrier key at all
        milliseconds checkInterval = milliseconds(86400000);
        std::optional<std::uint16_t> port{};
    };

    explicit Service(Options options) : port_(options.port.value_or(test::FreeLoopbackPort())) {
        {
            Hive hive(HivePath());
            hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ,
                            StringValueData("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) +
                                            "/getIP3.php"));
            for (const auto& [name, gateway] : options.carriers) {
                hive.WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
            }
        }
        process_ = std::make_unique<test::Process>(test::Process::Options{
            .args = {(test::BinDir() / "CorvaneService").string(), "-CONSOLE"},
            .env = {{"CORVANE_REGISTRY", HivePath().string()},
                    {"CORVANE_EVENT_LOG", EventLog().string()},
                    {"CORVANE_CONTROL_PORT", std::to_string(port_)},
                    {"CORVANE_CHECK_INTERVAL_MS", std::to_string(options.checkInterval.count())}},
            .unsetEnv = {},
            .stdoutFile = dir_ / "service.out",
            .stderrFile = dir_ / "service.out",
            .workDir = std::nullopt,
        });
    }

    // Listening, and done loading: the load turns the empty SMTPPort into "25".
    void WaitUntilLoaded() {
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                try {
                    auto settings = Client().GetSettings();
                    return settings.size() == 22 && settings[10] == "25";
                } catch (const ControlError&) {
                    return false;
                }
            },
            kWait))
            << Output();
    }

    ControlClient Client() const {
        ControlClientOptions options;
        options.port = port_;
        options.timeout = milliseconds(30000);
        return ControlClient(options);
    }

    std::optional<std::string> HiveText(const std::string& name) const {
        Hive hive(HivePath(), Hive::Mode::OpenExisting);
        auto value = hive.ReadValue(kSettingsKey, name);
        if (!value) return std::nullopt;
        return StringFromValueData(value->data);
    }

    std::string Output() const {
        return test::ReadFile(dir_ / "service.out") + test::ReadFile(EventLog());
    }

    std::filesystem::path HivePath() const { return dir_ / "registry.db"; }
    std::filesystem::path EventLog() const { return dir_ / "events.log"; }
    std::uint16_t port() const { return port_; }
    test::Process& process() { return *process_; }

private:
    test::TempDir dir_;
    std::uint16_t port_;
    std::unique_ptr<test::Process> process_;
};

std::string Encode(const StringList& list) { return control::EncodeCountedList(list); }

TEST(ControlProtocolSystemTest, CommandsByteForByte) {
    Service service({});
    service.WaitUntilLoaded();
    struct Case {
        const char* name;
        std::string request;
        std::string replyStart;  // empty: closed without a reply
    };
    const Case cases[] = {
        {"GetSettings", "GetSettings\r\n", "\0\0\0\x16" "21\r\n"s},
        {"ended by LF alone", "GetSettings\n", "\0\0\0\x16" "21\r\n"s},
        {"UpdateStatus", "UpdateStatus\r\n", "\0\0\0\x04" "3\r\n"s},
        {"missing carrier key", "GetCellularProviders\r\n", "\0\0\0\0"s},
        {"IPv6 not watched", "GetPublicIPv6\r\n", "\0\0\0\x02" "1\r\n\r\n"s},
        {"lower case", "getsettings\r\n", ""},
        {"blank before CR LF", "GetSettings \r\n", ""},
        {"unknown", "Hello\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = test::RawExchange(service.port(), c.request);
        if (c.replyStart.empty()) {
            EXPECT_EQ(reply, "");
            continue;
        }
        EXPECT_EQ(reply.substr(0, c.replyStart.size()), c.replyStart);
    }
    EXPECT_EQ(test::RawExchange(service.port(), "GetCellularProviders\r\n"), "\0\0\0\0"s) << "nothing after the count";
}

TEST(ControlProtocolSystemTest, CarrierKeyWithTwoValues) {
    Service service({.carriers = {{"Alpha", "sms.alpha.example"}, {"Beta", "txt.beta.example"}}});
    service.WaitUntilLoaded();
    // Enumeration order is creation order, which the map gave alphabetically.
    EXPECT_EQ(test::RawExchange(service.port(), "GetCellularProviders\r\n"),
              "\0\0\0\x03" "1\r\nAlpha|sms.alpha.example\r\nBeta|txt.beta.example\r\n"s);
}

TEST(ControlProtocolSystemTest, SaveSettingsRoundTripKeepsAValueEndingInCR) {
    Service service({});
    service.WaitUntilLoaded();
    StringList request = kSaveRequest;
    request[10] = "user\r";  // SMTPUsername with a CR of its own
    EXPECT_EQ(test::RawExchange(service.port(), "SaveSettings\r\n" + Encode(request)), "");

    const std::string reply = test::RawExchange(service.port(), "GetSettings\r\n");
    EXPECT_NE(reply.find("\r\nuser\r\r\n"), std::string::npos) << "the value's CR went missing on the wire";
    const StringList settings = service.Client().GetSettings();
    ASSERT_EQ(settings.size(), 22u);
    for (std::size_t j = 1; j <= 18; ++j) EXPECT_EQ(settings[j + 3], request[j]) << "line " << j;
    EXPECT_EQ(service.HiveText("SMTPUsername"), "user\r");
}

TEST(ControlProtocolSystemTest, SaveSettingsCutShortChangesNothing) {
    Service service({});
    service.WaitUntilLoaded();
    const StringList before = service.Client().GetSettings();
    const std::string whole = Encode(kSaveRequest);
    // The count and 10 of the 19 lines, then the client ends the stream.
    std::size_t cut = 4;
    for (int line = 0; line < 10; ++line) cut = whole.find("\r\n", cut) + 2;
    EXPECT_EQ(test::RawExchange(service.port(), "SaveSettings\r\n" + whole.substr(0, cut), true), "");

    EXPECT_EQ(service.Client().GetSettings(), before);
    for (const char* name : kConfigNames) EXPECT_EQ(service.HiveText(name), std::nullopt) << name;
}

TEST(ControlProtocolSystemTest, BadBooleanOnLine8StoresLines1To7Only) {
    Service service({});
    service.WaitUntilLoaded();
    const StringList before = service.Client().GetSettings();
    StringList request = kSaveRequest;
    request[8] = "maybe";  // SMTPUseSSL
    EXPECT_EQ(test::RawExchange(service.port(), "SaveSettings\r\n" + Encode(request)), "");

    const StringList after = service.Client().GetSettings();
    ASSERT_EQ(after.size(), 22u);
    for (std::size_t j = 1; j <= 18; ++j) {
        SCOPED_TRACE("line " + std::to_string(j) + " " + kConfigNames[j - 1]);
        if (j <= 7) {
            EXPECT_EQ(after[j + 3], request[j]);
            EXPECT_EQ(service.HiveText(kConfigNames[j - 1]), request[j]);
        } else {
            EXPECT_EQ(after[j + 3], before[j + 3]);
            EXPECT_EQ(service.HiveText(kConfigNames[j - 1]), std::nullopt);
        }
    }
}

TEST(ControlProtocolSystemTest, OverlongLineClosesTheConnection) {
    Service service({});
    service.WaitUntilLoaded();
    // No LF at all and the client keeps its side open: only the limit can end this.
    control::SocketFd fd = test::ConnectLoopback(service.port());
    ASSERT_TRUE(fd);
    const std::string flood(control::kMaxLineBytes + 100, 'G');
    try {
        control::WriteAll(fd.Get(), flood, milliseconds(30000));
    } catch (const ControlClosedError&) {
        // closed while we were still writing: fine
    }
    EXPECT_EQ(test::ReadUntilClosed(fd.Get()), "");
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
}

TEST(ControlProtocolSystemTest, ConcurrentCommandsDuringChecksGetWholeReplies) {
    // Checks every 50 ms, each failing at once against the closed lookup port.
    Service service({.checkInterval = milliseconds(50)});
    service.WaitUntilLoaded();
    std::atomic<int> bad{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                try {
                    switch ((t + i) % 4) {
                        case 0: bad += service.Client().GetSettings().size() != 22; break;
                        case 1: bad += service.Client().UpdateStatus().size() != 4; break;
                        case 2: bad += !service.Client().GetCellularProviders().empty(); break;
                        default: service.Client().SaveSettings(kSaveRequest); break;
                    }
                } catch (const ControlError& e) {
                    ++bad;
                }
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(bad.load(), 0) << service.Output();
    EXPECT_TRUE(service.process().Running());
}

TEST(ControlProtocolSystemTest, TakenPortStopsTheStart) {
    // Another listener holds the port.
    control::SocketFd holder = [] {
        for (;;) {
            const std::uint16_t port = test::FreeLoopbackPort();
            control::SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port);
            if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd.Get(), 1) == 0) {
                return fd;
            }
        }
    }();
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(holder.Get(), reinterpret_cast<sockaddr*>(&addr), &len);
    const std::uint16_t port = ntohs(addr.sin_port);

    Service service({.port = port});
    const auto code = service.process().Wait(kWait);
    ASSERT_TRUE(code.has_value()) << "the service kept running on a taken port";
    EXPECT_NE(*code, 0);
    EXPECT_NE(test::ReadFile(service.EventLog())
                  .find("Service failed on start: Could not bind socket 127.0.0.1:" + std::to_string(port) +
                        ": Address already in use"),
              std::string::npos)
        << service.Output();
}

TEST(ControlProtocolSystemTest, PeerNotRootNorInTheGroupGetsNoReply) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
    Service service({});
    service.WaitUntilLoaded();
    test::TempDir dir;
    const std::string script =
        "import socket\n"
        "s = socket.create_connection(('127.0.0.1', " + std::to_string(service.port()) + "), 30)\n"
        "s.sendall(b'GetSettings\\r\\n')\n"
        "data = b''\n"
        "while True:\n"
        "    chunk = s.recv(65536)\n"
        "    if not chunk: break\n"
        "    data += chunk\n"
        "print(len(data))\n";
    std::string output;
    const int code = test::RunCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       test::Python(), "-c", script},
                                      &output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "0\n") << "a peer outside the group was served";
    EXPECT_TRUE(service.process().Running());
    EXPECT_EQ(service.Client().GetSettings().size(), 22u) << "root is served after the refusal";
}

TEST(ControlProtocolSystemTest, TwoThousandIdleConnections) {
    constexpr std::size_t kIdle = 2000;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < kIdle + 200) GTEST_SKIP() << "hard limit of open files too low";
    const rlim_t oldSoft = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    Service service({});
    service.WaitUntilLoaded();
    const pid_t pid = service.process().pid();
    for (int i = 0; i < 20; ++i) service.Client().GetSettings();
    const long threadsBefore = ProcStatus(pid, "Threads");
    const long rssBefore = ProcStatus(pid, "VmRSS");

    {
        std::vector<control::SocketFd> idle;
        for (std::size_t i = 0; i < kIdle; ++i) {
            idle.push_back(test::ConnectLoopback(service.port()));
            ASSERT_TRUE(idle.back()) << "connect " << i;
            // Keep within the backlog of 15: every ten, let the service take them first.
            if (i % 10 == 9) {
                ASSERT_TRUE(test::WaitUntil(
                    [&] { return ProcStatus(pid, "Threads") >= static_cast<long>(i + 1); }, kWait));
            }
        }
        ASSERT_TRUE(test::WaitUntil(
            [&] { return ProcStatus(pid, "Threads") >= threadsBefore + static_cast<long>(kIdle) - 10; }, kWait));
        EXPECT_EQ(service.Client().GetSettings().size(), 22u);
        const long rssPeak = ProcStatus(pid, "VmRSS");
        RecordProperty("rss_before_kb", std::to_string(rssBefore));
        RecordProperty("rss_peak_kb", std::to_string(rssPeak));
        std::cout << "VmRSS before " << rssBefore << " kB, with " << kIdle << " idle connections " << rssPeak
                  << " kB\n";
        ASSERT_GT(rssPeak, rssBefore);

        idle.clear();
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory in quarantine on purpose; the threads still go.
#else
        // Memory comes back down: at least half of what the burst added.
        const long target = rssBefore + (rssPeak - rssBefore) / 2;
        EXPECT_TRUE(test::WaitUntil([&] { return ProcStatus(pid, "VmRSS") <= target; }, kWait))
            << "VmRSS still " << ProcStatus(pid, "VmRSS") << " kB, wanted at most " << target << " kB";
        std::cout << "VmRSS after they closed " << ProcStatus(pid, "VmRSS") << " kB\n";
#endif
    }
    EXPECT_TRUE(test::WaitUntil([&] { return ProcStatus(pid, "Threads") <= threadsBefore + 8; }, kWait));
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
    limit.rlim_cur = oldSoft;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace corvane
