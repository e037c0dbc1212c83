// The real CorvaneService, in console mode and under a stand-in service manager, against a
// lookup page on 127.0.0.1 that each test scripts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;

// Runs a copy of the service program against a scripted lookup page and checks what it leaves
// behind: the stored address, the history log, the event log and the states sent to the notify
// socket. A test sets the page's script and any settings first, then calls Start(), which points
// the process at the test's own folders and control port. It then waits for a number of requests
// or history lines instead of sleeping, and ends the process through Stop() or waits for it to end
// by itself. This constant bounds those waits and has to stay well above the 20 s that one hanging
// lookup may take.
constexpr auto kGenerous = 60s;

// Plays the service manager's side of sd_notify: a datagram socket of the test's own.
class NotifySocket {
public:
    // The socket has to be bound before the service starts, or its first states have nowhere to
    // go. A socket file left at the path would make bind fail, so it is removed first.
    explicit NotifySocket(const std::filesystem::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ::unlink(path.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot bind the notify socket");
        }
    }
    ~NotifySocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::filesystem::path& path() const { return path_; }

    // Every state line received so far, in order ("READY=1", "STATUS=Running", ...).
    const std::vector<std::string>& Lines() {
        char buffer[4096];
        for (;;) {
            // Each recv takes one datagram, which may carry several lines. MSG_DONTWAIT makes the
            // call fail once the queue is empty, and that ends the loop, so the method never
            // blocks and can be polled.
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            std::istringstream in(std::string(buffer, static_cast<std::size_t>(n)));
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty()) lines_.push_back(line);
            }
        }
        return lines_;
    }
    // Matches a whole line and reads new datagrams first, so it works as the condition of a wait.
    bool Has(const std::string& line) {
        for (const auto& l : Lines()) {
            if (l == line) return true;
        }
        return false;
    }
    // Gives the position of the first match, or -1 if the line has not arrived.
    long IndexOf(const std::string& line) {
        const auto& all = Lines();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == line) return static_cast<long>(i);
        }
        return -1;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    // Only ever appended to, so an index returned by IndexOf stays valid while more lines arrive.
    std::vector<std::string> lines_;
};

class ServiceLifecycle : public ::testing::Test {
protected:
    // Console adds the /console switch and Managed supplies a notify socket. ByHand does neither,
    // so the program finds no service manager.
    enum class Mode { Console, Managed, ByHand };

    void SetUp() override {
        // A copy of the program of its own, so its history log is this test's alone.
        program = programDir / "CorvaneService";
        std::filesystem::copy_file(test::BinDir() / "CorvaneService", program);
        // Others may read and enter the folder but not write to it. The test that runs the service
        // as another account needs both halves of this.
        std::filesystem::permissions(programDir.path(), std::filesystem::perms::owner_all |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::group_exec |
                                                            std::filesystem::perms::others_read |
                                                            std::filesystem::perms::others_exec);
        // The default of one page; a test that needs several overwrites this value before Start().
        SetText("PublicIPLookupURL", page.Url());
    }

    void SetText(const std::string& name, const std::string& text) {
        Hive hive(hivePath());
        hive.WriteValue(kSettingsKey, name, ValueType::REG_SZ, StringValueData(text));
    }
    void SetSwitch(const std::string& name, bool on) {
        Hive hive(hivePath());
        // A REG_DWORD is four bytes with the lowest first, so on is stored as 01 00 00 00 and off
        // as four zero bytes.
        hive.WriteValue(kSettingsKey, name, ValueType::REG_DWORD, std::string(1, on ? '\1' : '\0') + std::string(3, '\0'));
    }
    // The event log's entries, one per line.
    std::vector<std::string> EventLines() {
        std::vector<std::string> lines;
        std::istringstream in(Events());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Returns nullopt while no address has been stored, which keeps that case apart from a stored
    // empty text.
    std::optional<std::string> StoredAddress() {
        Hive hive(hivePath(), Hive::Mode::OpenExisting);
        auto value = hive.ReadValue(kSettingsKey, "PublicIPAddress");
        if (!value) return std::nullopt;
        return StringFromValueData(value->data);
    }

    std::filesystem::path hivePath() const { return dataDir / "registry.db"; }
    std::filesystem::path logPath() const { return programDir / "corvane.log"; }
    std::string Events() { return test::EventLogWithoutChangeNotes(test::ReadFile(dataDir / "events")); }

    // The addresses of the history log's lines (field 2 onwards), in order.
    std::vector<std::string> LoggedEntries() {
        std::vector<std::string> entries;
        std::string text = test::ReadFile(logPath());
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            std::string line = text.substr(start, end - start);
            entries.push_back(line.substr(line.find(',') + 1));
        }
        // After the last complete line, start has to be at the end of the text. WaitForEntries
        // calls this while the service is writing, so a line seen half written fails the test as
        // well.
        EXPECT_EQ(start, text.size()) << "the log ends in the middle of a line";
        return entries;
    }

    // The local address depends on the machine, so it is looked up here instead of being written
    // into the expected text.
    std::string Entry(const std::string& address) { return address + "," + LookupLocalIPAddress(); }

    // The default interval is 30 minutes, so a test that leaves it alone sees the first check and
    // no tick. The prefix goes in front of the program, for example a setpriv command that changes
    // the account.
    std::unique_ptr<test::Process> Start(Mode mode, std::chrono::milliseconds interval = 1800000ms,
                                         std::vector<std::string> prefix = {}) {
        test::Process::Options o;
        o.args = std::move(prefix);
        o.args.push_back(program.string());
        if (mode == Mode::Console) o.args.push_back("/console");
        o.env = {{"CORVANE_REGISTRY", hivePath().string()},
                 {"CORVANE_EVENT_LOG", (dataDir / "events").string()},
                 {"CORVANE_CONTROL_PORT", std::to_string(controlPort)},
                 {"CORVANE_CHECK_INTERVAL_MS", std::to_string(interval.count())},
                 {"LC_ALL", "C"}};
        if (mode == Mode::Managed) {
            // The new socket is bound before the assignment destroys the old object, whose
            // destructor unlinks the same path. A test that starts a second managed service
            // therefore has to reset notify first, or the new socket file would vanish.
            notify = std::make_unique<NotifySocket>(dataDir / "notify");
            o.env["NOTIFY_SOCKET"] = notify->path().string();
        } else {
            // A NOTIFY_SOCKET inherited from the test runner's own environment would make the
            // service look managed.
            o.unsetEnv = {"NOTIFY_SOCKET"};
        }
        o.stdoutFile = dataDir / "stdout";
        o.stderrFile = dataDir / "stderr";
        return std::make_unique<test::Process>(o);
    }

    // Every orderly stop has to end with exit code 0; stderr is shown if it does not.
    void Stop(test::Process& service, int signal = SIGTERM) {
        service.Signal(signal);
        EXPECT_EQ(service.Wait(kGenerous), 0) << test::ReadFile(dataDir / "stderr");
    }

    // A request counts when it reaches the page, before its reply has been dealt with. As checks
    // do not overlap, request n + 1 shows that check n is finished, so tests wait for more
    // requests than the replies they care about.
    bool WaitForRequests(std::size_t count) {
        return test::WaitUntil([&] { return page.RequestCount() >= count; }, kGenerous);
    }
    bool WaitForEntries(std::size_t count) {
        return test::WaitUntil([&] { return LoggedEntries().size() >= count; }, kGenerous);
    }

    test::LookupPage page;
    test::TempDir programDir;
    test::TempDir dataDir;
    std::filesystem::path program;
    // Picked for each test, and known to the test so that it can occupy the port itself.
    std::uint16_t controlPort = test::FreeLoopbackPort();
    // Declared last and so destroyed first: the socket file goes before dataDir, the folder it
    // lies in.
    std::unique_ptr<NotifySocket> notify;
};

TEST_F(ServiceLifecycle, FirstEverRunCountsAsAChangeInConsoleMode) {
    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console);
    ASSERT_TRUE(WaitForEntries(1)) << test::ReadFile(dataDir / "stderr");
    // Read without a further wait, since the address has to be in the hive before its history line
    // is written.
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
    // Ctrl+C in a console sends SIGINT, and it has to end the program as cleanly as SIGTERM does.
    Stop(*service, SIGINT);
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
    EXPECT_EQ(Events(), "");
}

TEST_F(ServiceLifecycle, StartRemovesTheTemporaryKeyFileOfAKilledCreation) {
    const auto leftover = dataDir / "machine.key.Kx9q2Z";
    test::WriteFile(leftover, std::string(20, 'k'));
    ASSERT_EQ(::chmod(leftover.c_str(), 0600), 0);
    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console);
    ASSERT_TRUE(WaitForEntries(1)) << test::ReadFile(dataDir / "stderr");
    // Checked only after the first history line, when the start is certainly over.
    EXPECT_FALSE(std::filesystem::exists(leftover));
    Stop(*service);
}

TEST_F(ServiceLifecycle, AddressAwayAndBackGivesTwoMoreChangesUnderTheServiceManager) {
    // Going back to an earlier address counts as a change, because each reply is compared with the
    // last stored address and not with the whole history.
    page.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("198.51.100.7"),
                    PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Managed, 300ms);
    ASSERT_TRUE(WaitForEntries(3));
    // Later ticks see the same address and add nothing.
    ASSERT_TRUE(WaitForRequests(6));
    EXPECT_EQ(LoggedEntries(),
              (std::vector<std::string>{Entry("203.0.113.5"), Entry("198.51.100.7"), Entry("203.0.113.5")}));
    EXPECT_EQ(StoredAddress(), "203.0.113.5");

    // Index 0 means that this is the very first state the service sends.
    EXPECT_EQ(notify->IndexOf("STATUS=Start pending"), 0);
    EXPECT_TRUE(notify->Has("READY=1"));
    EXPECT_FALSE(notify->Has("STOPPING=1"));
    Stop(*service);
    // A missing STOPPING=1 would give -1 and fail here too, as READY=1 has already been seen.
    EXPECT_GT(notify->IndexOf("STOPPING=1"), notify->IndexOf("READY=1"));
}

TEST_F(ServiceLifecycle, FailedLookupsChangeNothing) {
    // The first four replies are failures of different kinds: an error status, a redirect, a
    // dropped connection and an empty body. The 404 then sits between two equal addresses, so a
    // failure that wiped the stored address would show up as a second history line.
    page.SetScript({PageReply::Status(500), PageReply::Redirect(page.Url("/other")), PageReply::Close(),
                    PageReply::Address(""), PageReply::Address("203.0.113.5"), PageReply::Status(404),
                    PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console, 300ms);
    // Seven replies are scripted, so nine requests mean that each of them has been handled.
    ASSERT_TRUE(WaitForRequests(9));
    Stop(*service);
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
}

TEST_F(ServiceLifecycle, TrailingLineBreakIsPartOfTheAddress) {
    page.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("203.0.113.5\n")});
    auto service = Start(Mode::Console, 300ms);
    // The reply with the line break is the second one, and later requests show that its check is
    // over.
    ASSERT_TRUE(WaitForRequests(4));
    Stop(*service);
    // Without strict replies the body is stored byte for byte, so the added line break alone
    // counts as a change.
    EXPECT_EQ(StoredAddress(), "203.0.113.5\n");
    // The history keeps one line per change: the line break is left out there.
    EXPECT_NE(test::ReadFile(logPath()).find(",203.0.113.5," + LookupLocalIPAddress() + "\r\n"), std::string::npos);
}

TEST_F(ServiceLifecycle, RestartComparesAgainstTheRegistry) {
    page.SetScript({PageReply::Address("203.0.113.5")});
    {
        auto service = Start(Mode::Managed);
        ASSERT_TRUE(WaitForEntries(1));
        Stop(*service);
    }
    // The old socket object has to go before Start() binds a new one at the same path; otherwise
    // its destructor would remove the new file.
    notify.reset();
    page.SetScript({PageReply::Address("203.0.113.5")});
    {
        auto service = Start(Mode::Managed, 300ms);
        ASSERT_TRUE(WaitForRequests(3));  // the first check and a tick after it are done
        Stop(*service);
    }
    // The second run got the address already in the hive, so even its first check adds no line.
    EXPECT_EQ(LoggedEntries().size(), 1u);
    notify.reset();
    // This time the address differs from the stored one, so the first check after the restart has
    // to report it.
    page.SetScript({PageReply::Address("198.51.100.7")});
    {
        auto service = Start(Mode::Managed);
        ASSERT_TRUE(WaitForEntries(2));
        Stop(*service);
    }
    EXPECT_EQ(LoggedEntries(), (std::vector<std::string>{Entry("203.0.113.5"), Entry("198.51.100.7")}));
}

TEST_F(ServiceLifecycle, StopDuringAHangingFirstCheckEndsWithinTheTimeOut) {
    page.SetScript({PageReply::Hang()});
    auto service = Start(Mode::Managed);
    ASSERT_TRUE(WaitForRequests(1));
    // READY=1 arrives while the first lookup still hangs, so the start does not wait for that
    // check.
    ASSERT_TRUE(test::WaitUntil([&] { return notify->Has("READY=1"); }, kGenerous));
    EXPECT_FALSE(notify->Has("STOPPING=1"));
    const auto start = std::chrono::steady_clock::now();
    service->Signal(SIGTERM);
    // The lookup's own bound is 20 s; a stop ends it well before that.
    EXPECT_EQ(service->Wait(kGenerous), 0);
    // Ending below the lookup's own limit shows that the stop broke the lookup off and did not
    // wait for it to time out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_TRUE(notify->Has("STOPPING=1"));
    // A lookup that was broken off leaves neither an address nor a history file.
    EXPECT_EQ(StoredAddress(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(ServiceLifecycle, ChecksNeverOverlap) {
    // Every answer takes far longer than the tick: ticks that fall due meanwhile are dropped.
    page.SetScript({PageReply::Address("203.0.113.5", 1.5), PageReply::Address("203.0.113.5", 0.8)});
    auto service = Start(Mode::Console, 100ms);
    ASSERT_TRUE(WaitForRequests(4));
    Stop(*service);
    EXPECT_EQ(page.MaxConcurrent(), 1);
    EXPECT_EQ(LoggedEntries().size(), 1u);
}

TEST_F(ServiceLifecycle, UnwritableProgramFolderStillDetectsTheChange) {
    // Root writes anywhere, so the service runs as nobody here, as an unprivileged
    // installation would.
    const std::vector<std::string> asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // The log exists already and belongs to the test's account, so the service can read it but not
    // append to it.
    test::WriteFile(logPath(), "12/14/2014 3:07:09 PM,198.51.100.7,192.168.1.20\r\n");
    ::chmod(logPath().c_str(), 0644);
    // The data folder goes to the other account, so only the program folder refuses writes and the
    // hive and event log keep working.
    ASSERT_EQ(::chown(dataDir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(hivePath().c_str(), 65534, 65534), 0);
    // Takes in whatever else lies beside the hive, since a file still owned by root could keep the
    // service from opening it.
    for (const auto& entry : std::filesystem::directory_iterator(dataDir.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    // Tries, as the other account, to append to the log and then to create a file in the folder.
    // Success of either means that the folder does not refuse that account, and the test would
    // prove nothing.
    std::vector<std::string> probe = asNobody;
    probe.insert(probe.end(), {"/bin/sh", "-c", "echo x >> '" + logPath().string() + "' || touch '" +
                                                     (programDir / "probe").string() + "'"});
    if (geteuid() != 0 || test::RunCommand(probe) == 0) {
        GTEST_SKIP() << "cannot run the service as an account that the program folder refuses";
    }

    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console, 300ms, asNobody);
    // The hive is read here as root only once the service has it open: a root process that
    // opened it first would create its shared-memory file as root for a moment, and a service
    // starting in that moment could not open the hive.
    ASSERT_TRUE(WaitForRequests(1));
    // The address is stored even though its history line cannot be written.
    ASSERT_TRUE(test::WaitUntil([&] { return StoredAddress() == "203.0.113.5"; }, kGenerous))
        << test::ReadFile(dataDir / "stderr");
    // Further requests show that the failed write did not end the service.
    ASSERT_TRUE(WaitForRequests(3));
    Stop(*service);
    // The old line is intact and nothing was added to it.
    EXPECT_EQ(test::ReadFile(logPath()), "12/14/2014 3:07:09 PM,198.51.100.7,192.168.1.20\r\n");
    EXPECT_EQ(Events(), "");
}

TEST_F(ServiceLifecycle, StartedByHandWritesTheSystemsTextAndEnds) {
    auto service = Start(Mode::ByHand);
    auto code = service->Wait(kGenerous);
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(*code, 0);
    EXPECT_EQ(Events(), "CorvaneService\terror\tThe service process could not connect to the service controller.\n");
    // No request at all: the program gave up before its first check.
    EXPECT_EQ(page.RequestCount(), 0u);
}

TEST_F(ServiceLifecycle, PortInUseFailsTheStart) {
    int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(controlPort);
    // The test takes the control port before the service starts, so the service cannot listen on
    // it.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Managed);
    auto code = service->Wait(kGenerous);
    ::close(blocker);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    // rfind with position 0 tests for a prefix; the reason that follows is left open.
    EXPECT_EQ(Events().rfind("CorvaneSvc\terror\tService failed on start: ", 0), 0u) << Events();
    // A failed start must not report itself as ready, nor ask the lookup page for an address.
    EXPECT_FALSE(notify->Has("READY=1"));
    EXPECT_EQ(page.RequestCount(), 0u);
}

TEST_F(ServiceLifecycle, FailedFirstCheckStopsTheServiceAfterStoringTheAddress) {
    SetText("EmailEnabled", "-1");
    // The trailing blank makes the port text invalid, so the mail alert for the change fails when
    // it reads the setting.
    SetText("SMTPPort", "25 ");
    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Managed);
    auto code = service->Wait(kGenerous);
    ASSERT_TRUE(code.has_value());
    // An error in the first check ends the service with code 1, whereas the same error on a later
    // tick is only logged, as the next test shows.
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(Events(), "CorvaneSvc\terror\tService failed on execute: '25 ' is not a valid integer value\n");
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
    // The failed alert costs only itself: the change's history line is written.
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
}

TEST_F(ServiceLifecycle, FailedTimerCheckIsLoggedAndTheServiceGoesOn) {
    SetText("EmailEnabled", "-1");
    SetText("SMTPPort", "25 ");
    // The 500 makes the first check pass without a change, so the bad port is met on a timer tick
    // and not in the first check.
    page.SetScript({PageReply::Status(500), PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Managed, 300ms);
    // Five requests leave several ticks after the one that raised the error, enough for a repeated
    // error to appear in the log.
    ASSERT_TRUE(WaitForRequests(5));
    EXPECT_TRUE(service->Running());
    Stop(*service);
    // The failed first lookup and its end, then one error: the change raised it once, and
    // later ticks saw no change.
    EXPECT_EQ(Events(), "CorvaneSvc\twarning\tPublic IPv4 address lookup failed: " + page.Origin() +
                            ": HTTP status 500\n"
                            "CorvaneSvc\tinformation\tPublic IPv4 address lookup works again: " + page.Origin() +
                            " answered\n"
                            "CorvaneService\terror\t'25 ' is not a valid integer value\n");
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
    // The failed alert costs only itself: the change's history line is written.
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
}

// ---- several pages, strict replies, failures in the event log --------------------------------

TEST_F(ServiceLifecycle, SecondPageAnswersWhileTheFirstIsDownOrSendsNoAddress) {
    test::LookupPage second;
    // The setting holds a list of pages separated by white space: a line break here, a blank in a
    // later test.
    SetText("PublicIPLookupURL", page.Url() + "\n" + second.Url());
    page.SetScript({PageReply::Status(503)});
    second.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console, 300ms);
    ASSERT_TRUE(WaitForEntries(1)) << test::ReadFile(dataDir / "stderr");

    // A captive portal on the first page, and the second formats the same address otherwise:
    // several pages mean strict replies, so nothing changes.
    page.SetScript({PageReply::Address("<html><body>Sign in to continue</body></html>")});
    second.SetScript({PageReply::Address("203.0.113.5\r\n")});
    // WaitForRequests counts the first page only, so the second page's own count is polled here.
    ASSERT_TRUE(test::WaitUntil([&] { return second.RequestCount() >= 3; }, kGenerous));
    // Back on the first page, trimmed.
    page.SetScript({PageReply::Address(" 198.51.100.7\n")});
    ASSERT_TRUE(WaitForEntries(2));
    // The target is worked out once, before the wait starts, so two more checks follow the second
    // history line.
    ASSERT_TRUE(WaitForRequests(page.RequestCount() + 2));
    Stop(*service);

    EXPECT_EQ(LoggedEntries(), (std::vector<std::string>{Entry("203.0.113.5"), Entry("198.51.100.7")}));
    EXPECT_EQ(StoredAddress(), "198.51.100.7");
    // Neither the 503 nor the portal page gives a "lookup failed" line, because the second page
    // answered each time. The refused reply is reported once although it was served on several
    // checks.
    EXPECT_EQ(EventLines(),
              std::vector<std::string>{"CorvaneSvc\twarning\tPublic IPv4 address lookup: the reply of " + page.Origin() +
                                       " is not an IPv4 address and was ignored (45 bytes): "
                                       "\"<html><body>Sign in to continue</body></html>\""});
}

TEST_F(ServiceLifecycle, StrictRepliesAreOptInForOnePage) {
    page.SetScript({PageReply::Address("<html>portal</html>\n")});
    auto service = Start(Mode::Console, 300ms);
    // As it always was: the whole body is the address.
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_EQ(StoredAddress(), "<html>portal</html>\n");

    // Changed while the service runs, so the setting has to take effect without a restart.
    SetSwitch("PublicIPLookupStrict", true);
    page.SetScript({PageReply::Address("<html>other portal</html>")});
    // Waiting for the warning makes sure that the portal page was refused before the script moves
    // on to a proper address.
    ASSERT_TRUE(test::WaitUntil([&] { return !EventLines().empty(); }, kGenerous));
    page.SetScript({PageReply::Address("203.0.113.5\n")});
    ASSERT_TRUE(WaitForEntries(2));
    Stop(*service);
    // A strict reply is trimmed, so the line break is gone, unlike the body stored at the start of
    // this test.
    EXPECT_EQ(StoredAddress(), "203.0.113.5");
    ASSERT_EQ(LoggedEntries().size(), 2u);
    EXPECT_EQ(LoggedEntries()[1], Entry("203.0.113.5"));
    const auto events = EventLines();
    ASSERT_EQ(events.size(), 3u) << Events();
    EXPECT_EQ(events[0].rfind("CorvaneSvc\twarning\tPublic IPv4 address lookup: the reply of " + page.Origin() +
                                  " is not an IPv4 address and was ignored (25 bytes): \"<html>other portal</html>\"",
                              0),
              0u)
        << events[0];
    // There is no other page to fall back on, so the refused reply also makes the whole lookup
    // fail and adds a second warning.
    EXPECT_EQ(events[1], "CorvaneSvc\twarning\tPublic IPv4 address lookup failed: " + page.Origin() +
                             ": the reply is not an IPv4 address");
    EXPECT_EQ(events[2], "CorvaneSvc\tinformation\tPublic IPv4 address lookup works again: " + page.Origin() + " answered");
}

TEST_F(ServiceLifecycle, HangingFirstPageLeavesTimeForTheSecond) {
    test::LookupPage second;
    SetText("PublicIPLookupURL", page.Url() + " " + second.Url());
    page.SetScript({PageReply::Hang()});
    second.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console);
    // The first page costs its own time-out (20 s), no more.
    ASSERT_TRUE(WaitForEntries(1)) << test::ReadFile(dataDir / "stderr");
    Stop(*service);
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
    // With the default interval there is just one check, and it asks the hanging page once without
    // a retry.
    EXPECT_EQ(page.RequestCount(), 1u);
}

TEST_F(ServiceLifecycle, FailingLookupsAreReportedOnceAndTheirEndOnce) {
    page.SetScript({PageReply::Address("203.0.113.5"), PageReply::Status(500)});
    auto service = Start(Mode::Console, 300ms);
    ASSERT_TRUE(WaitForEntries(1));
    ASSERT_TRUE(WaitForRequests(page.RequestCount() + 5));
    // A body of 1048577 bytes, one more than 1 MiB, is another kind of failure. It follows the
    // 500s without a success between them, so it belongs to the same run of failures and gets no
    // warning of its own.
    page.SetScript({PageReply::Address(std::string((1 << 20) + 1, '5'))});
    ASSERT_TRUE(WaitForRequests(page.RequestCount() + 3));
    page.SetScript({PageReply::Address("203.0.113.5")});
    ASSERT_TRUE(WaitForRequests(page.RequestCount() + 3));
    Stop(*service);
    // One line for the start of the run and one for its end, however many checks failed in
    // between.
    EXPECT_EQ(EventLines(),
              (std::vector<std::string>{
                  "CorvaneSvc\twarning\tPublic IPv4 address lookup failed: " + page.Origin() + ": HTTP status 500",
                  "CorvaneSvc\tinformation\tPublic IPv4 address lookup works again: " + page.Origin() + " answered"}));
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
}

TEST_F(ServiceLifecycle, ChangeSeenWhileAnotherProcessLocksTheHiveIsRaisedOnceTheLockGoes) {
    page.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(Mode::Console, 300ms);
    ASSERT_TRUE(WaitForEntries(1));

    // A second process holds a write transaction on the hive while the address changes.
    test::Process::Options o;
    // BEGIN IMMEDIATE takes the write lock at once, and isolation_level=None keeps Python from
    // managing transactions itself. The marker file is created after the lock is taken, so waiting
    // for it proves that the lock is held.
    o.args = {test::Python(), "-c",
              "import sqlite3, sys, time\n"
              "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
              "c.execute('BEGIN IMMEDIATE')\n"
              "open(sys.argv[2], 'w').close()\n"
              "time.sleep(600)\n",
              hivePath().string(), (dataDir / "locked").string()};
    auto locker = std::make_unique<test::Process>(o);
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(dataDir / "locked"); }, kGenerous));
    page.SetScript({PageReply::Address("198.51.100.7")});
    // The error in the event log shows that a check met the new address and could not store it.
    ASSERT_TRUE(test::WaitUntil([&] { return Events().find("locked by another process") != std::string::npos; },
                                kGenerous));
    // No history line yet: a change that could not be stored is not announced either.
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{Entry("203.0.113.5")});
    locker.reset();  // killed: the lock goes with it

    // The hive still holds the old address, so a later tick sees the same difference again and
    // raises the change, this time with success.
    ASSERT_TRUE(WaitForEntries(2));
    Stop(*service);
    EXPECT_EQ(LoggedEntries(), (std::vector<std::string>{Entry("203.0.113.5"), Entry("198.51.100.7")}));
    EXPECT_EQ(StoredAddress(), "198.51.100.7");
    const auto events = EventLines();
    // How many checks failed under the lock depends on timing, so only the first entry is
    // compared.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].rfind("CorvaneService\terror\tThe registry hive ", 0), 0u) << events[0];
}

}  // namespace
}  // namespace corvane
