// The control protocol against the real CorvaneService process, byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <pwd.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "protocol/control_framing.h"
#include "protocol/named_values.h"
#include "service/control_server.h"
#include "support/control_wire.h"
#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kWait = seconds(60);

const StringList kSaveRequest = {"18", "-1", "0", "-1", "0", "alerts@example.com", "smtp.example.com", "587",
                                 "-1", "-1", "mailuser", "mailpass", "5550100100", "1", "/usr/bin/true",
                                 "ftp.example.com", "ftpuser", "ftppass", "0"};
// The 18 value names in SaveSettings order.
const std::vector<std::string> kConfigNames = test::SaveSettingsValueNames();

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
        std::optional<std::string> lookupUrl{};          // none: a closed local port
        std::map<std::string, std::string> stored{};     // settings values in the hive at start
        bool ownProgram = false;  // a copy of the program, so a history log it writes is this test's
        std::optional<int> openFiles{};  // a hard limit of open files for the service
        // A connection's time for its request and reply: long by default, so that no
        // connection a test holds on purpose is closed under it on a slow machine.
        milliseconds connectionTime = milliseconds(600000);
    };

    explicit Service(Options options) : port_(options.port.value_or(test::FreeLoopbackPort())) {
        {
            Hive hive(HivePath());
            hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ,
                            StringValueData(options.lookupUrl.value_or(
                                "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/getIP3.php")));
            for (const auto& [name, text] : options.stored) {
                hive.WriteValue(kSettingsKey, name, ValueType::REG_SZ, StringValueData(text));
            }
            for (const auto& [name, gateway] : options.carriers) {
                hive.WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
            }
        }
        std::filesystem::path program = test::BinDir() / "CorvaneService";
        if (options.ownProgram) {
            std::filesystem::create_directory(dir_ / "bin");
            std::filesystem::copy_file(program, dir_ / "bin" / "CorvaneService");
            program = dir_ / "bin" / "CorvaneService";
        }
        std::vector<std::string> args = {program.string(), "-CONSOLE"};
        if (options.openFiles) {
            const std::string n = std::to_string(*options.openFiles);
            args.insert(args.begin(), {"prlimit", "--nofile=" + n + ":" + n, "--"});
        }
        process_ = std::make_unique<test::Process>(test::Process::Options{
            .args = args,
            .env = {{"CORVANE_REGISTRY", HivePath().string()},
                    {"CORVANE_EVENT_LOG", EventLog().string()},
                    {"CORVANE_CONTROL_PORT", std::to_string(port_)},
                    {"CORVANE_CHECK_INTERVAL_MS", std::to_string(options.checkInterval.count())},
                    {"CORVANE_CONTROL_TIMEOUT_MS", std::to_string(options.connectionTime.count())}},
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

// Open files in /proc/<pid>/fd.
long OpenFiles(pid_t pid) {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) ++n;
    return n;
}

// Raises this process's soft limit of open files for a scope; children inherit it.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t want) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit raised = saved_;
        raised.rlim_cur = std::min(raised.rlim_max, std::max(raised.rlim_cur, want));
        setrlimit(RLIMIT_NOFILE, &raised);
        enough_ = raised.rlim_cur >= want;
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    bool Enough() const { return enough_; }

private:
    rlimit saved_{};
    bool enough_ = false;
};

// A loaded service that has served a few commands, and the files it had open then: the start
// of the tests that hold many connections of a member open at once.
struct WarmService {
    explicit WarmService(Service::Options options) : service(std::move(options)) {
        service.WaitUntilLoaded();
        pid = service.process().pid();
        for (int i = 0; i < 20; ++i) service.Client().GetSettings();
        filesBefore = OpenFiles(pid);
    }
    Service service;
    pid_t pid = 0;
    long filesBefore = 0;
};

// `count` connections to the service that send nothing yet; `paced` runs after every tenth of
// them, to keep within the backlog of 15.
void ConnectIdle(const Service& service, std::size_t count, const std::function<void(std::size_t)>& paced,
                 std::vector<control::SocketFd>& idle) {
    for (std::size_t i = 0; i < count; ++i) {
        idle.push_back(test::ConnectLoopback(service.port()));
        ASSERT_TRUE(idle.back()) << "connect " << i;
        if (i % 10 == 9) {
            paced(i);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

long EventLogLinesWith(const Service& service, const std::string& text) {
    long n = 0;
    std::istringstream in(test::ReadFile(service.EventLog()));
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}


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
    for (const std::string& name : kConfigNames) EXPECT_EQ(service.HiveText(name), std::nullopt) << name;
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

// The checked saves refuse a value that can never work, with the reason, and store nothing at
// its position; the plain SaveSettings keeps taking every text as it always did.
TEST(ControlProtocolSystemTest, CheckedSavesRefuseWhatCanNeverWork) {
    Service service({.carriers = {{"Alpha", "alpha.example"}, {"Beta", "beta.example"}}});
    service.WaitUntilLoaded();
    ASSERT_EQ(service.Client().SaveSettingsChecked(kSaveRequest), SaveOutcome::Saved);

    struct ListCase {
        int line;  // of the SaveSettings request
        std::string value;
        std::string reason;
    };
    const ListCase listCases[] = {
        {7, "", "The SMTP Port cannot be blank."},
        {7, "abc", "SMTPPort is a port number from 1 to 65535, not 'abc'"},
        {7, "70000", "SMTPPort is a port number from 1 to 65535, not '70000'"},
        {13, "", "SMSTextProvider is -1 (none) or a position from 0 to 1 in the carrier table, not ''"},
        {13, "999", "SMSTextProvider is -1 (none) or a position from 0 to 1 in the carrier table, not '999'"},
        {6, "smtp.example.com\r", "SMTPServer cannot hold a line break"},
        {6, "smtp\0.example.com"s, "SMTPServer cannot hold a NUL byte"},
    };
    for (const ListCase& c : listCases) {
        SCOPED_TRACE(kConfigNames[c.line - 1] + " = '" + c.value + "'");
        StringList request = kSaveRequest;
        request[static_cast<std::size_t>(c.line)] = c.value;
        EXPECT_EQ(test::RawExchange(service.port(), "SaveSettingsChecked\r\n" + Encode(request)),
                  Encode({"1", c.reason}));
        EXPECT_EQ(service.HiveText(kConfigNames[c.line - 1]), kSaveRequest[static_cast<std::size_t>(c.line)]);
    }
    EXPECT_EQ(EventLogLinesWith(service, "failed on a bad value: The SMTP Port cannot be blank."), 1) << service.Output();

    struct NamedCase {
        std::string name, value, reason;
    };
    const NamedCase namedCases[] = {
        {"WebhookMethod", "DELETE", "WebhookMethod is POST, PUT, PATCH or GET, not 'DELETE'"},
        {"WebhookURL", "ftp://push.example/t?token=Sekrit", "WebhookURL starts with http:// or https://"},
        {"WebhookURL", "file:///etc/shadow", "WebhookURL starts with http:// or https://"},
        {"WebhookHeaders", "Title: A\nno colon", "WebhookHeaders: header line 2 is not of the form \"Name: value\""},
        {"WebhookContentType", "text/plain\r\nX-Injected: 1", "WebhookContentType cannot hold a line break"},
        {"WebhookBody", "cut\0here"s, "WebhookBody cannot hold a NUL byte"},
    };
    const NamedValues before = service.Client().GetNamedSettings();
    for (const NamedCase& c : namedCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::RawExchange(service.port(), "SaveNamedSettings\r\n" + Encode(NamedValueList({{c.name, c.value}}))),
                  Encode({"1", c.reason}));
    }
    EXPECT_EQ(service.Client().GetNamedSettings(), before);
    EXPECT_EQ(service.Output().find("Sekrit"), std::string::npos) << "a refused URL is never repeated";

    // A value stored already (here set in the hive by hand) goes back unchanged without a word;
    // SaveSettings takes any text, as ever.
    {
        Hive hive(service.HivePath(), Hive::Mode::OpenExisting);
        hive.WriteValue(kSettingsKey, "WebhookMethod", ValueType::REG_SZ, StringValueData("DELETE"));
    }
    EXPECT_NO_THROW(service.Client().SaveNamedSettings({{"WebhookMethod", "DELETE"}, {"WebhookBody", "b"}}));
    StringList plain = kSaveRequest;
    plain[7] = "abc";
    service.Client().SaveSettings(plain);
    ASSERT_TRUE(test::WaitUntil([&] { return service.HiveText("SMTPPort") == "abc"; }, kWait));
    EXPECT_EQ(service.Client().SaveSettingsChecked(plain), SaveOutcome::Saved) << "the port held is sent back";
}

TEST(ControlProtocolSystemTest, SaveSettingsCheckedAnswersTheErrorAndLogsIt) {
    Service service({});
    service.WaitUntilLoaded();
    EXPECT_EQ(service.Client().SaveSettingsChecked(kSaveRequest), SaveOutcome::Saved);
    EXPECT_EQ(service.HiveText("SMTPServer"), "smtp.example.com");

    StringList bad = kSaveRequest;
    bad[2] = "maybe";  // SMSTextEnabled: line 1 is applied, the rest is not
    bad[1] = "0";
    for (int i = 0; i < 3; ++i) {
        try {
            service.Client().SaveSettingsChecked(bad);
            ADD_FAILURE() << "a refused value reported as saved";
        } catch (const ControlSaveError& e) {
            EXPECT_EQ(std::string(e.what()), "'maybe' is not a valid boolean value");
        }
    }
    EXPECT_EQ(service.HiveText("EmailEnabled"), "0");
    // One warning for the three, with the reason and the user.
    EXPECT_EQ(EventLogLinesWith(service, "Control command SaveSettingsChecked of user " + std::to_string(getuid()) +
                                             " failed on a bad value: 'maybe' is not a valid boolean value"),
              1)
        << service.Output();

    // Another process holds a write transaction on the hive: the save fails with the hive's
    // error once the busy time-out has passed, and says so.
    test::TempDir dir;
    test::Process locker({.args = {test::Python(), "-c",
                                    "import sqlite3, sys, os, time\n"
                                    "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                    "c.execute('BEGIN EXCLUSIVE')\n"
                                    "open(sys.argv[2], 'w').close()\n"
                                    "while not os.path.exists(sys.argv[3]): time.sleep(0.05)\n",
                                    service.HivePath().string(), (dir / "locked").string(), (dir / "stop").string()},
                           .stderrFile = dir / "err"});
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(dir / "locked"); }, kWait))
        << test::ReadFile(dir / "err");
    try {
        service.Client().SaveSettingsChecked(kSaveRequest);
        ADD_FAILURE() << "a save into a locked hive reported as saved";
    } catch (const ControlSaveError& e) {
        EXPECT_NE(std::string(e.what()), "") << "no reason given";
    }
    test::WriteFile(dir / "stop", "");
    locker.Wait(kWait);
    EXPECT_EQ(EventLogLinesWith(service, "failed to write the registry"), 1) << service.Output();
    EXPECT_EQ(service.Client().SaveSettingsChecked(kSaveRequest), SaveOutcome::Saved);
}

TEST(ControlProtocolSystemTest, InvalidPortIsAStartError) {
    for (const char* bad : {"abc", "70000", "0"}) {
        SCOPED_TRACE(bad);
        test::TempDir dir;
        test::Process service({.args = {(test::BinDir() / "CorvaneService").string(), "-CONSOLE"},
                               .env = {{"CORVANE_REGISTRY", (dir / "registry.db").string()},
                                       {"CORVANE_EVENT_LOG", (dir / "events.log").string()},
                                       {"CORVANE_CONTROL_PORT", bad}},
                               .stdoutFile = dir / "out",
                               .stderrFile = dir / "out"});
        const auto code = service.Wait(kWait);
        ASSERT_TRUE(code.has_value()) << "the service runs with CORVANE_CONTROL_PORT=" << bad;
        EXPECT_NE(*code, 0);
        EXPECT_NE(test::ReadFile(dir / "events.log")
                      .find("Service failed on start: CORVANE_CONTROL_PORT is \"" + std::string(bad) +
                            "\"; it must be a port number from 1 to 65535"),
                  std::string::npos)
            << test::ReadFile(dir / "events.log") << test::ReadFile(dir / "out");
    }
}

TEST(ControlProtocolSystemTest, NoBlankSettingsRightAfterTheStartWithALargeHive) {
    // A hive with many carriers and a saved configuration; GetSettings fired from the moment
    // the port opens never sees the blank initial values.
    const std::uint16_t port = test::FreeLoopbackPort();
    std::map<std::string, std::string> carriers;
    for (int i = 0; i < 3000; ++i) carriers["Carrier " + std::to_string(i)] = "sms" + std::to_string(i) + ".example.com";
    std::optional<Service> service;
    service.emplace(Service::Options{.carriers = carriers, .port = port});
    std::atomic<int> blank{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&] {
            ControlClientOptions options;
            options.port = port;
            options.timeout = milliseconds(30000);
            const auto deadline = std::chrono::steady_clock::now() + seconds(60);
            while (answered < 40 && std::chrono::steady_clock::now() < deadline) {
                try {
                    const StringList settings = ControlClient(options).GetSettings();
                    ++answered;
                    if (settings.size() != 22 || settings[10] != "25") ++blank;
                } catch (const ControlError&) {
                    std::this_thread::sleep_for(milliseconds(5));  // not listening yet
                }
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_GE(answered.load(), 40) << service->Output();
    EXPECT_EQ(blank.load(), 0);
}

// A value the framing cannot carry as it is (a line break, or more than a line holds) must not
// cost the replies that carry it: they keep their shape, the hive keeps the value.
TEST(ControlProtocolSystemTest, ValuesWithLineBreaksOrOverTheLimitStillGetWholeReplies) {
    test::LookupPage page;
    page.SetScript({test::PageReply::Address("203.0.113.7\n")});
    const std::string longHost(control::kMaxLineBytes + 500, 'h');
    Service service({.lookupUrl = page.Url(),
                     .stored = {{"FTPHost", longHost}, {"SMTPServer", "smtp\r\nexample"}},
                     .ownProgram = true});
    service.WaitUntilLoaded();
    // The first check stores the page's answer as the address.
    std::optional<std::string> stored;
    ASSERT_TRUE(test::WaitUntil([&] { return (stored = service.HiveText("PublicIPAddress")).value_or("") != ""; },
                                kWait))
        << service.Output();
    std::string onTheWire = *stored;
    for (std::size_t lf; (lf = onTheWire.find('\n')) != std::string::npos;) onTheWire[lf] = ' ';

    const StringList settings = service.Client().GetSettings();
    ASSERT_EQ(settings.size(), 22u);
    EXPECT_EQ(settings[2], onTheWire);
    EXPECT_EQ(settings[9], "smtp example");
    EXPECT_EQ(settings[18], longHost.substr(0, control::kMaxLineBytes - 1));
    EXPECT_EQ(settings[21], "0") << "the lines after the long one are in place";
    const StringList status = service.Client().UpdateStatus();
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status[2], onTheWire);

    EXPECT_EQ(service.HiveText("PublicIPAddress"), stored);
    EXPECT_EQ(service.HiveText("FTPHost"), longHost);
    EXPECT_EQ(service.HiveText("SMTPServer"), "smtp\r\nexample");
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

// A request refused before any command runs leaves its reason in the log, as the other
// refusals do: once per reason and user a minute, the unknown word shown printable.
TEST(ControlProtocolSystemTest, RefusedRequestsLeaveTheirReasonInTheLogOncePerMinute) {
    Service service({});
    service.WaitUntilLoaded();
    const auto refused = [&](const std::string& request) {
        try {
            EXPECT_EQ(test::RawExchange(service.port(), request), "");
        } catch (const ControlClosedError&) {
            // closed while we were still writing: fine
        }
    };
    for (int i = 0; i < 3; ++i) refused("Hel\tlo\r\n");
    for (int i = 0; i < 2; ++i) refused(std::string(control::kMaxLineBytes + 100, 'G') + "\r\n");
    const std::string who = "Control request of user " + std::to_string(getuid()) + " refused: ";
    EXPECT_EQ(EventLogLinesWith(service, who + "unknown command \"Hel lo\""), 1) << service.Output();
    EXPECT_EQ(EventLogLinesWith(service, who + "A line on the control connection is longer than 16384 bytes"), 1)
        << service.Output();
    EXPECT_EQ(EventLogLinesWith(service, "refused"), 2) << service.Output();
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
    // Three tries: each closed without a byte; one warning in the event log for all of them.
    const std::string script =
        "import socket\n"
        "for _ in range(3):\n"
        "    s = socket.create_connection(('127.0.0.1', " + std::to_string(service.port()) + "), 30)\n"
        "    try:\n"
        "        s.sendall(b'GetSettings\\r\\n')\n"
        "    except OSError:\n"
        "        pass\n"
        "    data = b''\n"
        "    while True:\n"
        "        try:\n"
        "            chunk = s.recv(65536)\n"
        "        except ConnectionResetError:\n"
        "            break\n"
        "        if not chunk: break\n"
        "        data += chunk\n"
        "    print(len(data))\n";
    std::string output;
    const int code = test::RunCommand({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       test::Python(), "-c", script},
                                      &output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output, "0\n0\n0\n") << "a peer outside the group was served";
    EXPECT_TRUE(service.process().Running());
    EXPECT_EQ(service.Client().GetSettings().size(), 22u) << "root is served after the refusal";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(EventLogLinesWith(service, "Control connection of user " + std::to_string(nobody->pw_uid) + " refused"), 1)
        << service.Output();
}

TEST(ControlProtocolSystemTest, FiveThousandConnectionsOfAStrangerCostNothing) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
    constexpr int kHeld = 5000;
    OpenFileLimit limit(kHeld + 500);
    if (!limit.Enough()) GTEST_SKIP() << "hard limit of open files too low";
    Service service({});
    service.WaitUntilLoaded();
    const pid_t pid = service.process().pid();
    const auto refusalsFrom = std::chrono::steady_clock::now();

    // nobody opens the connections and holds them until the file "stop" appears.
    test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string script =
        "import os, socket, sys, time\n"
        "held = []\n"
        "for i in range(" + std::to_string(kHeld) + "):\n"
        "    held.append(socket.create_connection(('127.0.0.1', " + std::to_string(service.port()) + "), 30))\n"
        "print('holding', len(held), flush=True)\n"
        "while not os.path.exists(sys.argv[1]):\n"
        "    time.sleep(0.1)\n";
    test::Process holder({.args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", test::Python(),
                                   "-c", script, (dir / "stop").string()},
                          .stdoutFile = dir / "out",
                          .stderrFile = dir / "err"});
    ASSERT_TRUE(test::WaitUntil([&] { return test::ReadFile(dir / "out").find("holding") != std::string::npos; },
                                seconds(120)))
        << test::ReadFile(dir / "err");

    double slowestMs = 0;
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(service.Client().GetSettings().size(), 22u);
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const long threads = ProcStatus(pid, "Threads");
    const long rss = ProcStatus(pid, "VmRSS");
    std::cout << "with " << kHeld << " connections of nobody held: " << threads << " threads, VmRSS " << rss
              << " kB, " << OpenFiles(pid) << " open files, slowest of 20 GetSettings " << slowestMs << " ms\n";
    EXPECT_LT(threads, 20);
    EXPECT_LT(OpenFiles(pid), 100) << "the service keeps the refused connections";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(rss, 25 * 1024);
#endif
    // Generous: a loaded machine; the fault this catches is a service that has stopped answering.
    EXPECT_LT(slowestMs, 2000);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // One entry a minute at most: on a slow machine the refusals may span more than one.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - refusalsFrom);
    const long entries =
        EventLogLinesWith(service, "Control connection of user " + std::to_string(nobody->pw_uid) + " refused");
    EXPECT_GE(entries, 1);
    EXPECT_LE(entries, 1 + minutes.count()) << "refusals were logged more than once a minute";

    test::WriteFile(dir / "stop", "");
    EXPECT_EQ(holder.Wait(kWait), std::optional<int>(0)) << test::ReadFile(dir / "err");
}

TEST(ControlProtocolSystemTest, IdleConnectionsOfAMemberHoldNoThread) {
    constexpr std::size_t kIdle = 2000;
    constexpr long kDescriptorSlack = 4;
    OpenFileLimit limit(kIdle + 200);
    if (!limit.Enough()) GTEST_SKIP() << "hard limit of open files too low";

    WarmService warm({});
    Service& service = warm.service;
    const pid_t pid = warm.pid;
    const long filesBefore = warm.filesBefore;

    std::vector<control::SocketFd> idle;
    // Every ten, the service takes them first. A few descriptors of the service come and go on
    // their own (a reply just sent, a hive file), so "taken" allows for them.
    ASSERT_NO_FATAL_FAILURE(ConnectIdle(
        service, kIdle,
        [&](std::size_t i) {
            ASSERT_TRUE(test::WaitUntil(
                [&] { return OpenFiles(pid) >= filesBefore + static_cast<long>(i + 1) - kDescriptorSlack; }, kWait));
        },
        idle));
    // Half of them have sent part of their command line.
    for (std::size_t i = 0; i < kIdle; i += 2) control::WriteAll(idle[i].Get(), "GetSett");
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
    const long threads = ProcStatus(pid, "Threads");
    const long rss = ProcStatus(pid, "VmRSS");
    std::cout << "with " << kIdle << " idle connections: " << threads << " threads, VmRSS " << rss << " kB\n";
    EXPECT_LT(threads, 20);

    // They finish their line now, and each is answered.
    control::WriteAll(idle[0].Get(), "ings\r\n");
    EXPECT_EQ(test::ReadUntilClosed(idle[0].Get()).substr(0, 8), "\0\0\0\x16" "21\r\n"s);
    idle.clear();
    // Each server thread keeps a netlink socket for its peer lookups, and an acceptor also the
    // epoll set it waits in; none keeps a connection's.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return OpenFiles(pid) <= filesBefore + 2 * static_cast<long>(kMostServerThreads); }, kWait))
        << OpenFiles(pid) << " open files, " << filesBefore << " before";
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
}

// Idle and slow clients of a member cannot pile up: each connection is closed at its time.
TEST(ControlProtocolSystemTest, IdleAndSlowConnectionsOfAMemberAreClosedAtTheirTime) {
    constexpr std::size_t kIdle = 300;
    OpenFileLimit limit(kIdle + 200);
    if (!limit.Enough()) GTEST_SKIP() << "hard limit of open files too low";
    WarmService warm({.connectionTime = milliseconds(2000)});
    Service& service = warm.service;
    const pid_t pid = warm.pid;
    const long filesBefore = warm.filesBefore;

    std::vector<control::SocketFd> idle;
    ASSERT_NO_FATAL_FAILURE(
        ConnectIdle(service, kIdle, [](std::size_t) { std::this_thread::sleep_for(milliseconds(5)); }, idle));
    for (std::size_t i = 0; i < kIdle; i += 3) control::WriteAll(idle[i].Get(), "GetSett");
    // A save that announces 2^31-1 lines, then sends only some.
    control::WriteAll(idle[1].Get(), "SaveNamedSettings\r\n\x7f\xff\xff\xff" "1\r\nWebhookBody=x\r\n"s);

    // Each server thread's own descriptors (see above) may come on top.
    EXPECT_TRUE(test::WaitUntil([&] { return OpenFiles(pid) <= filesBefore + 2 * static_cast<long>(kMostServerThreads); },
                                kWait))
        << OpenFiles(pid) << " open files, " << filesBefore << " before";
    for (std::size_t i = 0; i < kIdle; i += 7) EXPECT_EQ(test::ReadUntilClosed(idle[i].Get(), seconds(5)), "") << i;
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
    EXPECT_NE(test::ReadFile(service.EventLog())
                  .find("closed: its request did not arrive within 2 s"),
              std::string::npos)
        << service.Output();
    EXPECT_FALSE(service.HiveText("WebhookBody").has_value());
}

// Out of descriptors, the service cannot take the connections that wait in the backlog. It must
// not spin on them, and once descriptors come back it serves as before.
TEST(ControlProtocolSystemTest, OutOfDescriptorsWaitsWithoutSpinningThenServesAgain) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers test memory through a pipe of their own; without a descriptor left they
    // report a valid object as broken and end the service.
    GTEST_SKIP() << "not under the sanitizers";
#endif
    constexpr int kLimit = 64;
    Service::Options options;
    options.openFiles = kLimit;
    Service service(options);
    service.WaitUntilLoaded();
    const pid_t pid = service.process().pid();

    // Members' idle connections hold the service's descriptors until none is left.
    std::vector<control::SocketFd> idle;
    while (OpenFiles(pid) < kLimit && idle.size() < 2 * kLimit) {
        const long before = OpenFiles(pid);
        idle.push_back(test::ConnectLoopback(service.port()));
        ASSERT_TRUE(idle.back());
        test::WaitUntil([&] { return OpenFiles(pid) > before; }, seconds(2));
    }
    ASSERT_EQ(OpenFiles(pid), kLimit) << "the service never ran out of descriptors";

    // More requests queue in the backlog meanwhile.
    std::vector<std::thread> queued;
    std::atomic<int> whole{0};
    std::atomic<int> cut{0};
    for (int i = 0; i < 3; ++i) {
        queued.emplace_back([&] {
            const std::string reply = test::RawExchange(service.port(), "GetSettings\r\n");
            // Answered once there is room, or closed by a thread that could not check the peer.
            if (reply.substr(0, 8) == "\0\0\0\x16" "21\r\n"s) ++whole;
            else if (!reply.empty()) ++cut;
        });
    }
    const double cpuBefore = test::CpuSeconds(pid);
    std::this_thread::sleep_for(seconds(2));
    // Spinning on the full listener would take a core; waiting takes next to nothing.
    EXPECT_LT(test::CpuSeconds(pid) - cpuBefore, 0.5) << "busy while out of descriptors";

    idle.clear();
    for (auto& t : queued) t.join();
    EXPECT_EQ(cut.load(), 0) << "a reply was cut short";
    EXPECT_EQ(whole.load(), 3) << "a queued request was lost";
    EXPECT_EQ(service.Client().GetSettings().size(), 22u);
    EXPECT_TRUE(service.process().Running());
}

}  // namespace
}  // namespace corvane
