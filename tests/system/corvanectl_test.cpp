// corvanectl against the real CorvaneService on a free port of 127.0.0.1, with a hive, a
// lookup page and a history log of the test's own: each command, each error with its exit
// code, passwords through standard input, a user the service does not serve, a refused save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/history_log_reader.h"
#include "core/settings_table.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "providers/dns_provider.h"
#include "support/dns_servers.h"
#include "support/fake_control_server.h"
#include "support/lookup_page.h"
#include "support/smtp_test_server.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The upper limit for a wait, not a pause: the waits poll for a condition or for a process to end,
// so a larger figure costs time mainly when something has failed.
constexpr auto kGenerous = 60s;
// An address from a block reserved for documentation, served by the test's own page. The regular
// expressions in ExpectStatus and the history tests, and the show test, spell it out again, so a
// new value here has to be carried over to them.
constexpr const char* kAddress = "203.0.113.5";
constexpr const char* kIPv6Address = "2001:db8::5";
// A text distinctive enough to search for in output and files. The FTP, terminal and push tests
// build their secrets around it with a prefix, so a search for this one text finds those longer
// secrets as well.
constexpr const char* kPassword = "Ctl-Pa55word-7f3e";

// What one run of corvanectl left behind. The two streams are kept apart because the tests check
// that errors go to standard error while standard output stays empty; -1 stands until Run has an
// exit code to put there.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any text, for the command line Run gives to sh. Spaces, line breaks and
// $ lose their meaning between single quotes, and an empty word becomes '' and so still arrives as
// an argument, which setting SMTPUsername to nothing depends on.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    // A single quote cannot stand between single quotes, so it closes them, adds an escaped quote
    // and opens them again: a'b becomes 'a'\''b'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a test may change about the service before it runs. The defaults give a service that
// watches IPv4 alone, so a test names just the field it needs, as in Start({.watchIPv6 = true}).
struct StartOptions {
    bool watchIPv6 = false;
    std::chrono::milliseconds checkInterval{0};  // 0: the service's own
};

// The fixture copies the programs for each test but leaves starting the service to the test,
// through Start. That lets a test write to the hive first, run corvanectl with no service, or put
// a fake server's port into port_, which Run then uses. Settings reads the service's state without
// corvanectl, so what the tool claims can be compared with what was stored.
class Corvanectl : public ::testing::Test {
protected:

    // The service, from copies of the programs in a folder of the test's own (the history log
    // lives beside them), once its first check has written the address to the log.
    void SetUp() override {
        // Open to the user the refusal is tried with.
        std::filesystem::permissions(programDir_.path(), std::filesystem::perms(0755));
        // Both programs go into the same folder because corvanectl, too, looks for corvane.log
        // beside itself when it reaches no service; ProvidersAndHistory relies on that.
        for (const char* name : {"CorvaneService", "corvanectl"})
            std::filesystem::copy_file(test::BinDir() / name, programDir_ / name);
    }

    // Fills the hive, starts the service and returns once its first check is complete. The order
    // matters: the hive and the page's script must be ready before the process exists, since the
    // service reads both as it comes up. The tests then begin from a known public address and a
    // known last check.
    void Start(StartOptions options = {}) {
        {
            // The inner block ends the life of this Hive before the service starts, so the test
            // holds no handle on the file while the service uses it.
            Hive hive(HivePath());
            hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ, StringValueData(page_.Url()));
            // The order gives the carriers their positions: Alpha Mobile is 0 and Beta Wireless is
            // 1. Other tests count on it, for example when they store SMSTextProvider as 1, expect
            // mail at text.beta.test, or have 2 refused as out of range.
            for (const auto& [name, gateway] : std::vector<std::pair<std::string, std::string>>{
                     {"Alpha Mobile", "sms.alpha.test"}, {"Beta Wireless", "text.beta.test"}})
                hive.WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
            if (options.watchIPv6) {
                // Kept in a member, not a local, because the service goes on fetching this page
                // after Start has returned. It listens on the IPv6 loopback address, so the lookup
                // itself goes over IPv6.
                page6_ = std::make_unique<test::LookupPage>("::1");
                page6_->SetScript({test::PageReply::Address(kIPv6Address)});
                // A REG_DWORD of 1 as four bytes, lowest first. The length has to be given: a
                // string made from the literal alone would end at the first zero byte and hold one
                // byte instead of four.
                hive.WriteValue(kSettingsKey, "WatchPublicIPv6", ValueType::REG_DWORD, std::string("\1\0\0\0", 4));
                hive.WriteValue(kSettingsKey, "PublicIPv6LookupURL", ValueType::REG_SZ,
                                StringValueData(page6_->Url()));
            }
        }
        // Set before the process starts, because the first check fetches this page and the wait
        // below looks for this very address in the history log.
        page_.SetScript({test::PageReply::Address(kAddress)});
        // Everything the service would otherwise share with the machine is pointed at the test's
        // own folders and port, so tests neither meet each other nor an installed service. The
        // events file named here is read back by the DNS and reload tests. LC_ALL=C keeps the
        // machine's locale out of the texts compared.
        std::map<std::string, std::string> env{{"CORVANE_REGISTRY", HivePath().string()},
                                               {"CORVANE_EVENT_LOG", (dataDir_ / "events").string()},
                                               {"CORVANE_CONTROL_PORT", std::to_string(port_)},
                                               {"LC_ALL", "C"}};
        // With 0 the variable is left out altogether and the service keeps its own interval, which
        // the reload test sees as "checks every 30 minutes". The DNS test passes 500ms, which
        // becomes the text "500".
        if (options.checkInterval.count() > 0) {
            env["CORVANE_CHECK_INTERVAL_MS"] = std::to_string(options.checkInterval.count());
        }
        // NOTIFY_SOCKET is how systemd tells a unit where to report its state. It is removed so
        // that a test run started from a unit does not have this service reporting on that socket.
        // Both output streams share one file, which the assertions print when the service fails to
        // start or stop.
        service_ = std::make_unique<test::Process>(test::Process::Options{
            .args = {(programDir_ / "CorvaneService").string(), "-CONSOLE"},
            .env = env,
            .unsetEnv = {"NOTIFY_SOCKET"},
            .stdoutFile = dataDir_ / "service.out",
            .stderrFile = dataDir_ / "service.out",
        });
        // The address in the log shows that the service is up, has read the hive and has had an
        // answer from the page. On a timeout the service's own output is the message.
        ASSERT_TRUE(test::WaitUntil(
            [&] { return test::ReadFile(programDir_ / "corvane.log").find(kAddress) != std::string::npos; },
            kGenerous))
            << test::ReadFile(dataDir_ / "service.out");
        // The first check ends a moment after its history line.
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                // This second wait goes through the control port, so it also shows that the
                // service answers there before a test runs its first command.
                ControlClientOptions options(port_);
                options.timeout = 30s;
                // The value is empty until a check has finished. Without this wait a quick status
                // could come back without the "Last check" line that ExpectStatus requires.
                return ControlClient(options).GetLastCheck().last.has_value();
            },
            kGenerous));
    }

    // Each test that leaves a service running also tests a clean stop: SIGTERM must lead to exit
    // code 0 in time. Tests with a fake server or no server have a null service_ and return at
    // once; one that stops the service itself must reset service_ first, as the reload test does.
    void TearDown() override {
        if (!service_) return;
        service_->Signal(SIGTERM);
        EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "service.out");
    }

    // corvanectl with these arguments on the service's port, input on standard input (a file,
    // so never a terminal), run behind the given command prefix (e.g. to change user).
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& prefix = {}) {
        // Each run gets files of its own, in1, out1 and err1 for the first, so a later run does
        // not overwrite output that may still be wanted after a failure.
        const std::string tag = std::to_string(++runs_);
        const auto in = dataDir_ / ("in" + tag), out = dataDir_ / ("out" + tag), err = dataDir_ / ("err" + tag);
        test::WriteFile(in, input);
        std::string line;
        for (const std::string& word : prefix) line += Quoted(word) + " ";
        // The fixture's --port comes first and the test's words after it. When those hold a --port
        // of their own, the later one counts: this is how a test reaches a closed port, or has
        // port 0 refused, through the same helper.
        line += Quoted((programDir_ / "corvanectl").string()) + " --port " + std::to_string(port_);
        for (const std::string& word : args) line += " " + Quoted(word);
        // The shell opens these files, not corvanectl. Behind a prefix that changes the user they
        // are therefore still opened with the test's own rights, and the other user needs no
        // access to the data folder.
        line += " <" + Quoted(in.string()) + " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
        Outcome outcome;
        // --port wins over the environment, even over a port there that is no port.
        outcome.exit = test::RunCommand({"/bin/sh", "-c", line}, nullptr, {{"CORVANE_CONTROL_PORT", "abc"}});
        outcome.out = test::ReadFile(out);
        outcome.err = test::ReadFile(err);
        // The input may hold a password in the clear. The password test searches the whole data
        // folder for it and would find this file if it stayed; the output files do stay, and are
        // part of that search.
        std::filesystem::remove(in);
        return outcome;
    }

    // Asks the service directly over the control protocol. The position in the list is the line in
    // the GetSettings reply, so 8 is EmailAddress and 14 is SMTPPassword, and passwords arrive
    // here decrypted, which show does not do.
    StringList Settings() const {
        ControlClientOptions options;
        options.port = port_;
        options.timeout = 30s;
        return ControlClient(options).GetSettings();
    }

    // The one place that names the hive: Start hands this path to the service, and tests that
    // write to the hive from outside must use the same file.
    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }

    // Members are destroyed in reverse order, so the order here is part of the design: service_
    // goes first, then the folders it writes to, and the pages it fetches last.
    test::LookupPage page_;
    // Null unless Start was asked to watch IPv6.
    std::unique_ptr<test::LookupPage> page6_;
    // Holds the two programs and the history log with its rotated copies. SetUp opens it to other
    // users, so that corvanectl can be run from it as nobody.
    test::TempDir programDir_;
    // Holds what the test itself needs: the hive, the event log, the service's output and the
    // files of each Run. It is kept apart from the program folder, whose contents the history
    // tests change.
    test::TempDir dataDir_;
    // Chosen when the fixture is built. Tests with a FakeControlServer overwrite it with that
    // server's port, after which Run and Settings talk to the fake.
    std::uint16_t port_ = test::FreeLoopbackPort();
    // Null until Start, and null again once a test has stopped the service itself; TearDown goes
    // by this.
    std::unique_ptr<test::Process> service_;
    int runs_ = 0;
};

// The status ends with the last check (the first one, or a timer's since) and the next one due.
void ExpectStatus(const std::string& out, const std::string& start) {
    // A fatal check, because the next statement cuts off as many characters as start has: on a
    // shorter output substr would throw instead of showing the difference.
    ASSERT_THAT(out, ::testing::StartsWith(start));
    // MatchesRegex has to match the whole rest, so a further line after "Next check" fails too.
    // Both results are accepted because a timer's check may have replaced the first one, and it
    // finds no change.
    EXPECT_THAT(out.substr(start.size()),
                ::testing::MatchesRegex("Last check: [0-9][0-9]:[0-9][0-9], (changed to 203\\.0\\.113\\.5|no change)\n"
                                        "Next check: [0-9][0-9]:[0-9][0-9]\n"));
}

TEST_F(Corvanectl, StatusShowsTheAddressesWhichAlertsAreOnAndTheLastCheck) {
    Start();
    // The machine's name and local address differ from host to host, so the expected text uses the
    // program's own lookups. The test therefore covers the layout of the status, not whether those
    // lookups are right.
    const std::string local = "Local IP Address: " + LookupLocalIPAddress() + "\n";
    const std::string head = "Computer Name: " + LookupComputerName() + "\nPublic IP Address: " + kAddress + "\n";
    Outcome o = Run({"status"});
    ASSERT_EQ(o.exit, 0) << o.err;
    ExpectStatus(o.out, head + local + "Email Alerts: off\nSMS Text Alerts: off\nPush Alerts: off\n");

    // Turning one alert on must change its own line and leave the other two at off, which the full
    // text below shows.
    ASSERT_EQ(Run({"set", "EmailEnabled", "on"}).exit, 0);
    o = Run({"status"});
    ExpectStatus(o.out, head + local + "Email Alerts: on\nSMS Text Alerts: off\nPush Alerts: off\n");
}

TEST_F(Corvanectl, StatusShowsThePublicIPv6AddressWhileItIsWatched) {
    Start({.watchIPv6 = true});
    // Start waits for the IPv4 address alone; the IPv6 one has its own line in the log and may
    // come later, so a status asked for now could still lack it.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return test::ReadFile(programDir_ / "corvane.log").find(kIPv6Address) != std::string::npos; },
        kGenerous));
    const Outcome o = Run({"status"});
    ASSERT_EQ(o.exit, 0) << o.err;
    // The IPv6 line belongs between the public and the local address. The test above, where IPv6
    // is not watched, shows that the line is otherwise left out.
    ExpectStatus(o.out, "Computer Name: " + LookupComputerName() + "\nPublic IP Address: " + kAddress +
                            "\nPublic IPv6 Address: " + kIPv6Address + "\nLocal IP Address: " +
                            LookupLocalIPAddress() + "\nEmail Alerts: off\nSMS Text Alerts: off\nPush Alerts: off\n");
}

TEST_F(Corvanectl, SetStoresEachKindAndShowPrintsItBack) {
    Start();
    // One setting on its way through the program: typed by the user, stored by the service, and
    // printed again by show. The three forms can differ, as in "beta WIRELESS", which is stored as
    // 1 and shown as "1 (Beta Wireless)".
    struct Case {
        std::string name, value;  // as typed
        int line;                 // in the GetSettings reply
        std::string stored;       // as the reply carries it
        std::string shown;        // the value column of show
    };
    // The names and the words for on and off are typed in mixed case and in several forms, yet
    // they end as -1 or 0. A provider may be given by name or position; -1 means none is chosen,
    // so show has no carrier name to add. The cases save one after another into the same service.
    const std::vector<Case> cases = {
        {"EmailEnabled", "on", 4, "-1", "on"},
        {"emailenabled", "OFF", 4, "0", "off"},
        {"SMSTextEnabled", "TRUE", 5, "-1", "on"},
        {"SMTPUseSSL", "yes", 11, "-1", "on"},
        {"SMTPUseSSL", "false", 11, "0", "off"},
        {"HideSysTrayIcon", "1", 21, "-1", "on"},
        {"EmailAddress", "a@x.test, b@x.test", 8, "a@x.test, b@x.test", "a@x.test, b@x.test"},
        {"RunProgramPath", "-x", 17, "-x", "-x"},  // a value may start with "-"
        {"SMTPUsername", "", 13, "", ""},
        {"SMTPPort", "2525", 10, "2525", "2525"},
        {"SMSTextProvider", "beta WIRELESS", 16, "1", "1 (Beta Wireless)"},
        {"SMSTextProvider", "0", 16, "0", "0 (Alpha Mobile)"},
        {"SMSTextProvider", "-1", 16, "-1", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.value);
        const Outcome set = Run({"set", c.name, c.value});
        ASSERT_EQ(set.exit, 0) << set.err;
        EXPECT_EQ(set.out, "");
        // The check goes through the control port and not through show, so a fault that set and
        // show had in common would not hide itself. at() throws if the reply is too short.
        EXPECT_EQ(Settings().at(static_cast<std::size_t>(c.line)), c.stored);
        const Outcome show = Run({"show", "--all"});
        ASSERT_EQ(show.exit, 0) << show.err;
        // The name is taken from the settings table, so the case typed as "emailenabled" must be
        // shown as "EmailEnabled".
        const std::string name(RowAtLine(SettingsList::GetSettings, c.line)->name);
        // The value column starts after 20 characters: SMTPPort has 8 and is followed by 12
        // spaces. The line break in front ties the match to the start of a line, and is there for
        // the first setting too because a header row comes before it. Names must not be longer
        // than 20, or the unsigned subtraction would wrap round.
        EXPECT_THAT(show.out, HasSubstr("\n" + name + std::string(20 - name.size(), ' ') + c.shown + "\n"));
    }

    // Several in one save; the others keep their values.
    const StringList before = Settings();
    ASSERT_EQ(Run({"set", "SMTPServer", "127.0.0.1", "SMSTextPhoneNumber", "+1 (555) 555-5555", "FTPEnabled", "on"}).exit,
              0);
    // The expected list is the old one with three lines replaced, so comparing whole lists also
    // shows that no other setting moved. The phone number loses its punctuation and the leading 1:
    // "+1 (555) 555-5555" is stored as 5555555555.
    StringList expected = before;
    expected[9] = "127.0.0.1";
    expected[15] = "5555555555";
    expected[7] = "-1";
    EXPECT_EQ(Settings(), expected);

    // show --all: the header row, then every setting of the GetSettings reply, in its order,
    // once; show alone leaves out those of the hidden Run Program and FTP tabs.
    const std::vector<std::string> hidden = {"RunProgramEnabled", "FTPEnabled", "RunProgramPath",
                                             "FTPHost", "FTPUsername", "FTPPassword"};
    for (const bool all : {true, false}) {
        SCOPED_TRACE(all ? "show --all" : "show");
        const Outcome show = all ? Run({"show", "--all"}) : Run({"show"});
        std::vector<std::string> names;
        // A setting's name holds no space, so what stands before the first space is the name, in
        // the header row as well.
        for (const std::string& line : SplitLogLines(show.out)) names.push_back(line.substr(0, line.find(' ')));
        std::vector<std::string> wanted = {"NAME"};
        for (int line = 1; line <= 21; ++line) {
            const std::string name(RowAtLine(SettingsList::GetSettings, line)->name);
            if (all || std::find(hidden.begin(), hidden.end(), name) == hidden.end()) wanted.push_back(name);
        }
        // Settings that travel by name are not in that reply; show prints them after it, in the
        // order of the table.
        for (const SettingRow& row : kSettingsTable)
            if (row.byName) wanted.emplace_back(row.name);
        // Comparing the lists as a whole checks the order and catches a name that is missing or
        // printed twice.
        EXPECT_EQ(names, wanted);
        EXPECT_EQ(show.err, "");
        EXPECT_THAT(show.out, HasSubstr("\nPublicIPAddress     203.0.113.5\n"));
    }
}

TEST_F(Corvanectl, PasswordsComeFromStandardInputAreStoredProtectedAndNeverShown) {
    Start();
    // A password is named without a value, so the word after it is read as the next name. The
    // values come from standard input, one line for each password in the order of the arguments:
    // the first line is the SMTP password, the second the FTP password. The second ends in a
    // carriage return and line feed, and neither may become part of the value.
    const Outcome set =
        Run({"set", "SMTPAuthenticate", "on", "SMTPPassword", "SMTPUsername", "owner", "FTPPassword"},
            std::string(kPassword) + "\nftp-" + kPassword + "\r\n");
    ASSERT_EQ(set.exit, 0) << set.err;
    const StringList settings = Settings();
    EXPECT_EQ(settings.at(12), "-1");
    EXPECT_EQ(settings.at(13), "owner");
    // The service returns the password as it was typed, so what it stored can be decrypted again;
    // the checks on the hive below show that it is not stored in that form.
    EXPECT_EQ(settings.at(14), kPassword);
    EXPECT_EQ(settings.at(20), std::string("ftp-") + kPassword);

    const Outcome show = Run({"show", "--all"});
    EXPECT_THAT(show.out, HasSubstr("\nSMTPPassword        (set)\n"));
    EXPECT_THAT(show.out, HasSubstr("\nFTPPassword         (set)\n"));
    EXPECT_THAT(show.out + set.out + set.err, Not(HasSubstr(kPassword)));
    {
        // Opened read-only, since the service still has the hive in use and the test just looks at
        // the type of the stored values.
        Hive hive(HivePath(), Hive::Mode::ReadOnly);
        for (const char* name : {"SMTPPassword", "FTPPassword"}) {
            const auto stored = hive.ReadValue(kSettingsKey, name);
            ASSERT_TRUE(stored) << name;
            // Ordinary text is stored as REG_SZ. REG_BINARY shows that the value went through the
            // protection step on its way into the hive.
            EXPECT_EQ(stored->type, ValueType::REG_BINARY) << name;
        }
    }
    // In no file the service or the tool wrote, the hive's journal included.
    for (const auto& folder : {dataDir_.path(), programDir_.path()}) {
        // The search goes through whole folders instead of a list of known files, so a new log or
        // temporary file is covered without a change here. It also takes in the output files of
        // the runs above.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                EXPECT_THAT(test::ReadFile(entry.path()), Not(HasSubstr(kPassword))) << entry.path();
            }
        }
    }

    // On a terminal: asked for, and not echoed.
    const std::string typed = std::string("tty-") + kPassword;
    // The script gives corvanectl a real terminal, which Run cannot do. It waits for the prompt
    // before it types, because text sent while the terminal still echoes would appear on the
    // screen and fail the test for the wrong reason. It then reads to the end, where Linux reports
    // an error once the child has closed the terminal, and passes on the child's exit code.
    const std::string terminal = R"(
import os, pty, signal, sys
signal.alarm(60)  # a prompt that never comes ends the test, and the pty's end the child
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
seen = b''
def read(until=None):
    global seen
    while until is None or until not in seen:
        try:
            chunk = os.read(fd, 1024)
        except OSError:
            return
        if not chunk:
            return
        seen += chunk
read(b'(not shown): ')
os.write(fd, os.environ['TYPED'].encode() + b'\n')
read()
sys.stdout.write(seen.decode(errors='replace'))
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
)";
    std::string screen;
    // The text to type travels in the environment, so it is not among the arguments of the command
    // under test.
    ASSERT_EQ(test::RunCommand({test::Python(), "-c", terminal, (programDir_ / "corvanectl").string(), "--port",
                                std::to_string(port_), "set", "SMTPPassword"},
                               &screen, {{"TYPED", typed}}),
              0)
        << screen;
    EXPECT_THAT(screen, HasSubstr("SMTPPassword (not shown): "));
    // The captured screen holds what the terminal echoed as well as what corvanectl wrote, so this
    // one check covers both.
    EXPECT_THAT(screen, Not(HasSubstr(typed)));
    // The typed password differs from the one stored earlier, so finding it here proves that this
    // save took place.
    EXPECT_EQ(Settings().at(14), typed);

    // An empty line clears it.
    ASSERT_EQ(Run({"set", "FTPPassword"}, "\n").exit, 0);
    // An empty line is a value, the empty one. Input that ends without any line is an error
    // instead, which the next test checks with exit code 6.
    EXPECT_EQ(Settings().at(20), "");
    EXPECT_THAT(Run({"show", "--all"}).out, HasSubstr("\nFTPPassword         (not set)\n"));
}

TEST_F(Corvanectl, ErrorsEndWithTheirCodeAndSaveNothing) {
    Start();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit;
        std::string message;
    };
    // The codes sort the faults: 2 for a command line that is wrong in itself, 5 for a setting
    // that is unknown or cannot be set, 6 for a value that is refused. Limits are tried just
    // outside: ports 0 and 65536, and 16384 bytes where 16383 fit. Where two settings are given,
    // the good one comes first, to show that it is not saved when the second fails.
    const std::vector<Case> cases = {
        {{}, "", 2, "no command given"},
        {{"restart"}, "", 2, "unknown command 'restart'"},
        {{"--colour", "status"}, "", 2, "unknown option '--colour'"},
        {{"status", "now"}, "", 2, "status takes no arguments"},
        {{"set"}, "", 2, "set needs a NAME and a VALUE"},
        {{"set", "EmailEnabled", "on", "EmailAddress"}, "", 2, "EmailAddress needs a value"},
        {{"set", "EmailEnabled", "on", "Colour", "red"}, "", 5, "unknown setting 'Colour'"},
        {{"set", "PublicIPAddress", "192.0.2.1"}, "", 5, "PublicIPAddress is filled in by the service itself"},
        {{"set", "WatchPublicIPv6", "on"}, "", 5, "WatchPublicIPv6 is read from the registry only"},
        {{"set", "EmailAddress", "a@x.test", "EmailEnabled", "maybe"}, "", 6, "EmailEnabled is on or off, not 'maybe'"},
        {{"set", "SMTPUseSSL", ""}, "", 6, "SMTPUseSSL is on or off, not ''"},
        {{"set", "SMTPPort", "25a"}, "", 6, "SMTPPort is a port number from 1 to 65535, not '25a'"},
        {{"set", "SMTPPort", "65536"}, "", 6, "not '65536'"},
        {{"set", "SMTPPort", "0"}, "", 6, "not '0'"},
        {{"set", "SMSTextProvider", "2"}, "", 6, "a position from 0 to 1, or a carrier name, not '2'"},
        // Never stored cut: fewer or more digits than the gateways take are refused.
        {{"set", "SMSTextPhoneNumber", "12345"}, "", 6, "The phone number is 10 digits, not 5: '12345'"},
        {{"set", "SMSTextPhoneNumber", "+44 7700 900123"}, "", 6, "not '+447700900123'"},
        {{"set", "SMSTextProvider", "Gamma"}, "", 6, "not 'Gamma'"},
        {{"set", "SMTPServer", "a\nb"}, "", 6, "SMTPServer cannot hold a line break"},
        {{"set", "SMTPServer", std::string(16384, 'a')}, "", 6, "SMTPServer is longer than 16383 bytes"},
        {{"set", "EmailEnabled", "on", "SMTPPassword"}, "", 6, "SMTPPassword: no value on standard input"},
        {{"set", "MetricsFile", "/tmp/x.prom"}, "", 5, "MetricsFile is read from the registry only"},
        {{"set", "WebhookMethod", "DELETE"}, "", 6, "WebhookMethod is POST, PUT, PATCH or GET, not 'DELETE'"},
        {{"set", "WebhookEnabled", "sometimes"}, "", 6, "WebhookEnabled is on or off, not 'sometimes'"},
        {{"set", "WebhookURL"}, std::string("ftp://") + kPassword + "\n", 6, "WebhookURL starts with http:// or https://"},
        {{"set", "WebhookURL", std::string("https://x.test/?t=") + kPassword}, "", 2,
         "WebhookURL takes no value on the command line"},
        {{"set", "SMTPPassword", kPassword}, kPassword, 2, "SMTPPassword takes no value on the command line"},
        {{"--port", "0", "status"}, "", 2, "not a port number from 1 to 65535: '0'"},
        {{"--port"}, "", 2, "--port needs a port number"},
    };
    // Taken once, before the first case, and compared after the last. A partial save by one of the
    // cases would still be visible then, since the cases are all meant to fail.
    const StringList before = Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args, c.input);
        EXPECT_EQ(o.exit, c.exit) << o.err;
        EXPECT_THAT(o.err, HasSubstr(c.message));
        // Several cases put the password into the refused value itself, so a message that quotes
        // the bad value, as other settings' messages do, must leave it out for secret ones.
        EXPECT_THAT(o.err, Not(HasSubstr(kPassword)));
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(Settings(), before);

    // Without --port, the port of the environment.
    const std::string program = (programDir_ / "corvanectl").string();
    // From here corvanectl is run directly, because Run puts --port in front and the environment
    // would not be consulted.
    std::string output;
    EXPECT_EQ(test::RunCommand({program, "providers"}, &output, {{"CORVANE_CONTROL_PORT", std::to_string(port_)}}), 0)
        << output;
    EXPECT_THAT(output, HasSubstr("Alpha Mobile"));
    // The same "abc" stands in the environment of every Run without doing harm, as --port is given
    // there. Here nothing overrides it, and it has to be reported as bad usage.
    EXPECT_EQ(test::RunCommand({program, "providers"}, &output, {{"CORVANE_CONTROL_PORT", "abc"}}), 2);
    EXPECT_THAT(output, HasSubstr("CORVANE_CONTROL_PORT is \"abc\"; it must be a port number from 1 to 65535"));
}

TEST_F(Corvanectl, ServiceThatDoesNotRunOrDoesNotServeTheUser) {
    // Nothing listens on a port that was free a moment ago.
    const std::uint16_t closed = test::FreeLoopbackPort();
    // No service has been started at this point. The test's --port comes after the fixture's and
    // replaces it.
    Outcome o = Run({"--port", std::to_string(closed), "status"});
    EXPECT_EQ(o.exit, 3) << o.err;
    EXPECT_THAT(o.err, HasSubstr("cannot reach CorvaneService on 127.0.0.1:" + std::to_string(closed)));
    EXPECT_EQ(o.out, "");

    // Changing to another user needs root. The skip stands here and not at the top, so the part
    // about the closed port is tested for ordinary users too.
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    Start();
    // nobody, in no group: neither root, nor the service's user, nor a member of corvane.
    for (const char* command : {"status", "show", "providers"}) {
        // setpriv starts corvanectl as nobody with no extra groups, so membership of the group
        // corvane cannot slip in from the test's own account. The service must be reachable, and
        // refuse, to give exit code 4; an unreachable one gives 3.
        o = Run({command}, "", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
        EXPECT_EQ(o.exit, 4) << o.err;
        EXPECT_THAT(o.err, HasSubstr("CorvaneService does not serve this user: it serves only root, its own user "
                                     "and the members of the group corvane"));
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(Corvanectl, SaveTheServiceCannotStoreFailsWithItsReason) {
    Start();
    // Another process holds a write transaction on the hive for longer than the service waits.
    test::Process locker({.args = {test::Python(), "-c",
                                   "import sqlite3, sys, time\n"
                                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                   "c.execute('BEGIN IMMEDIATE')\n"
                                   "open(sys.argv[2], 'w').close()\n"
                                   "time.sleep(600)\n",
                                   HivePath().string(), (dataDir_ / "locked").string()}});
    // The script creates this file after BEGIN IMMEDIATE has returned, so once the file is there
    // the write lock is held. A save sent earlier could get in before the lock and succeed.
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(dataDir_ / "locked"); }, kGenerous));
    const Outcome o = Run({"set", "EmailAddress", "new@x.test"});
    // The service was reached and the value was good, so the codes for those faults do not apply:
    // 1 is for a request that the service could not carry out. The reason printed is the service's
    // own.
    EXPECT_EQ(o.exit, 1);
    EXPECT_THAT(o.err, HasSubstr("corvanectl: the service did not save the settings: "));
    EXPECT_THAT(o.err, HasSubstr("locked by another process"));
    EXPECT_EQ(o.out, "");
}

TEST_F(Corvanectl, ProvidersAndHistory) {
    Start();
    const Outcome providers = Run({"providers"});
    ASSERT_EQ(providers.exit, 0) << providers.err;
    // Compared to the last space, as the columns are part of the output: each is as wide as its
    // longest entry plus two spaces. The number in front is the position that SMSTextProvider
    // takes.
    EXPECT_EQ(providers.out,
              "#  CARRIER        GATEWAY\n"
              "0  Alpha Mobile   sms.alpha.test\n"
              "1  Beta Wireless  text.beta.test\n");

    Outcome history = Run({"history"});
    ASSERT_EQ(history.exit, 0) << history.err;
    // The date and local address depend on the machine, so the pattern just forbids commas in
    // them. The log separates its fields with commas, and a line printed without being split up
    // would not match.
    EXPECT_THAT(history.out,
                ::testing::MatchesRegex("DATE +PUBLIC IP    LOCAL IP\n[^,\n]+  203\\.0\\.113\\.5  [^,\n]*\n"));

    if (::geteuid() == 0) {
        // A user the service does not serve is told so, not shown an empty history.
        history = Run({"history"}, "", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
        // corvanectl can read the log beside the program by itself, but a refusal by the service
        // must not lead it there: that is for the case where no service answers.
        EXPECT_EQ(history.exit, 4);
        EXPECT_THAT(history.err, HasSubstr("does not serve this user"));
        EXPECT_EQ(history.out, "");

        // Without a service the log beside the program is read; one this user may not read is
        // an error, not an empty history.
        std::filesystem::permissions(programDir_ / "corvane.log", std::filesystem::perms::owner_read |
                                                                       std::filesystem::perms::owner_write);
        // The log now belongs to root with access for its owner alone, and the closed port leaves
        // corvanectl no source but that file. Its own attempt to open the log must therefore fail
        // and be reported with code 1.
        history = Run({"--port", std::to_string(test::FreeLoopbackPort()), "history"}, "",
                      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
        EXPECT_EQ(history.exit, 1);
        EXPECT_THAT(history.err, HasSubstr("cannot read the history log " + (programDir_ / "corvane.log").string() +
                                           ": Permission denied"));
        EXPECT_EQ(history.out, "");
    }

    // No log yet: nothing to show, and no error.
    std::filesystem::remove(programDir_ / "corvane.log");
    // This run goes to the running service again, so it is the service that has to treat a missing
    // log as an empty history.
    history = Run({"history"});
    EXPECT_EQ(history.exit, 0) << history.err;
    EXPECT_EQ(history.out, "No address changes yet.\n");
}

// Both tests as the desktop program sends them, from the saved settings, to a real SMTP server.
TEST_F(Corvanectl, TestMessagesGoOutWithTheSavedSettings) {
    Start();
    test::SmtpTestServer smtp(dataDir_ / "smtp", {});
    ASSERT_EQ(Run({"set", "EmailAddress", "a@x.test, b@x.test", "SMTPServer", "127.0.0.1", "SMTPPort",
                   std::to_string(smtp.port()), "SMSTextPhoneNumber", "5555555555", "SMSTextProvider", "1"})
                  .exit,
              0);
    const Outcome email = Run({"test-email"});
    ASSERT_EQ(email.exit, 0) << email.err;
    EXPECT_EQ(email.out, "Success: Test Email Sent\n");
    const Outcome sms = Run({"test-sms"});
    ASSERT_EQ(sms.exit, 0) << sms.err;
    EXPECT_EQ(sms.out, "Success: (SMS) Text Message Sent\n");

    // The order of the two is certain: test-email had already reported success before test-sms was
    // started, so mails[0] is the email.
    const auto mails = smtp.WaitForMessages(2, kGenerous);
    ASSERT_EQ(mails.size(), 2u);
    const std::string facts = "Computer Name: " + LookupComputerName() + "\r\nPublic IP Address: " + kAddress +
                              "\r\nLocal IP Address: " + LookupLocalIPAddress();
    EXPECT_EQ(mails[0].HeaderFields().at("Subject"), "Corvane Alert (TEST)");
    EXPECT_EQ(mails[0].mailFrom, "a@x.test");
    // One address field with two addresses gives two recipients, and the first of them also serves
    // as the sender.
    EXPECT_EQ(mails[0].rcptTos, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    EXPECT_THAT(mails[0].DecodedBody(), ::testing::MatchesRegex("Date: [^\r\n]+\r\n={35}\r\n.*"));
    // The end is compared as plain text, not as part of the pattern, because the computer name and
    // the dots in the addresses could mean something else in a regular expression.
    EXPECT_THAT(mails[0].DecodedBody(), ::testing::EndsWith("\r\n" + facts));
    EXPECT_EQ(mails[1].HeaderFields().at("Subject"), "Corvane(TEST)");
    EXPECT_EQ(mails[1].HeaderFields().at("From"), "Corvane <a@x.test>");
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"5555555555@text.beta.test"});
    // The text message has no date and no dividing line and breaks its lines with a bare line
    // feed, unlike the email, so the whole body can be compared exactly.
    EXPECT_EQ(mails[1].DecodedBody(), "Computer Name: " + LookupComputerName() + "\nPublic IP Address: " + kAddress +
                                          "\nLocal IP Address: " + LookupLocalIPAddress());

    // A mail server that is not there: the session's log, exit code 1, nothing on stdout.
    const std::string closed = std::to_string(test::FreeLoopbackPort());
    // The rest of the settings stay as they were, so the closed port is the one reason left for
    // the two commands to fail.
    ASSERT_EQ(Run({"set", "SMTPPort", closed}).exit, 0);
    for (const char* command : {"test-email", "test-sms"}) {
        SCOPED_TRACE(command);
        const Outcome failed = Run({command});
        EXPECT_EQ(failed.exit, 1);
        EXPECT_THAT(failed.err, HasSubstr("127.0.0.1"));
        EXPECT_EQ(failed.out, "");
    }
}

TEST_F(Corvanectl, TestMessagesCheckTheSavedSettingsFirst) {
    Start();
    struct Case {
        std::vector<std::string> set;  // saved before the command, on top of the cases before
        std::string command;
        std::string message;
    };
    // The cases build on each other, so their order matters. After the third the address is just
    // blanks and the server is set; the next ones then bring up the checks of a text message in
    // turn: the number, then the provider, then the server. The last case clears the server again
    // to reach the third of these.
    const std::vector<Case> cases = {
        {{}, "test-email", "The Email Address cannot be blank."},
        {{"EmailAddress", "a@x.test"}, "test-email", "The SMTP Server cannot be blank."},
        // Blanks pass the form check but leave no address.
        {{"EmailAddress", "  ", "SMTPServer", "127.0.0.1"}, "test-email", "The Email Address cannot be blank."},
        // One prefix: the window's "Error: " is not doubled after corvanectl's.
        {{"SMSTextPhoneNumber", ""}, "test-sms", "The phone number is not correct."},
        {{"SMSTextPhoneNumber", "5555555555", "SMSTextProvider", "-1"}, "test-sms",
         "Please select a mobile provider."},
        {{"SMSTextProvider", "0", "SMTPServer", ""}, "test-sms",
         "Corvane uses an email engine to send SMS Text messages to your mobile device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + ": " + c.message);
        // The first case tests the settings as Start left them. It has to skip the save, since set
        // without arguments is bad usage and would end with code 2.
        if (!c.set.empty()) {
            std::vector<std::string> args = {"set"};
            args.insert(args.end(), c.set.begin(), c.set.end());
            ASSERT_EQ(Run(args).exit, 0);
        }
        const Outcome o = Run({c.command});
        EXPECT_EQ(o.exit, 1);
        EXPECT_THAT(o.err, HasSubstr("corvanectl: " + c.message));
        // The service's messages are written for a window and carry "Error: " there; corvanectl
        // puts its own name in front, so that word must be gone.
        EXPECT_THAT(o.err, Not(HasSubstr("Error:")));
        EXPECT_EQ(o.out, "");
    }
}

// The push alert's settings travel by name; the secret ones come from standard input and are
// never shown; the test push goes to a real receiver with them.
TEST_F(Corvanectl, PushSettingsByNameAndTestPush) {
    Start();
    test::LookupPage receiver;
    // The lookup page serves as the receiver here: it answers with success and records the
    // requests it gets, which are examined below.
    receiver.SetScript({test::PageReply::Address("ok")});
    // The token is placed in the address and in a header, the two settings treated as secret, so
    // one search at the end covers both.
    const std::string token = std::string("tok-") + kPassword;
    const std::string url = receiver.Url("/hook") + "?token=" + token;
    // The two secret settings are named without a value. The address takes the first line of the
    // input; the headers take several lines, up to the empty one. The method is typed in small
    // letters and stored as PUT, and the body keeps its line break, which an ordinary setting such
    // as SMTPServer would refuse.
    const Outcome set =
        Run({"set", "WebhookEnabled", "on", "WebhookURL", "webhookmethod", "put", "WebhookContentType",
             "application/json", "WebhookHeaders", "WebhookBody",
             "{\"ip\": \"[[PublicIPAddress]]\",\n \"was\": \"[[PreviousPublicIPAddress]]\"}"},
            url + "\nTitle: Corvane\r\nX-Token: " + token + "\n\n");
    ASSERT_EQ(set.exit, 0) << set.err;

    const Outcome show = Run({"show"});
    ASSERT_EQ(show.exit, 0) << show.err;
    // The body has two lines and just its first is expected here, right after the name. The two
    // secret settings appear as "(set)", with no part of their value.
    for (const std::string line : {"WebhookEnabled      on", "WebhookURL          (set)", "WebhookMethod       PUT",
                                   "WebhookContentType  application/json", "WebhookHeaders      (set)",
                                   "WebhookBody         {\"ip\": \"[[PublicIPAddress]]\","})
        EXPECT_THAT(show.out, HasSubstr("\n" + line + "\n"));
    EXPECT_THAT(Run({"status"}).out, HasSubstr("\nPush Alerts: on\n"));

    const Outcome push = Run({"test-push"});
    ASSERT_EQ(push.exit, 0) << push.err;
    EXPECT_EQ(push.out, "Success: Test Push Sent\n");
    const auto requests = receiver.Requests();
    // Exactly one request: the test push is neither repeated nor sent as an alert besides.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/hook?token=" + token);
    EXPECT_EQ(requests[0].Header("Title"), "Corvane");
    EXPECT_EQ(requests[0].Header("X-Token"), token);
    // This header lets a receiver tell a test from a real change of address.
    EXPECT_EQ(requests[0].Header("X-Corvane-Test"), "yes");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    // Nothing has changed when a test is sent, so both placeholders are filled with the current
    // address. The line break in the body arrives as it was typed.
    EXPECT_EQ(requests[0].body, std::string("{\"ip\": \"") + kAddress + "\",\n \"was\": \"" + kAddress + "\"}");

    // A receiver that fails: exit code 1, the reason, and still no token.
    receiver.SetScript({test::PageReply::Status(500)});
    const Outcome failed = Run({"test-push"});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_THAT(failed.err, HasSubstr("500"));
    // The failed push is included because an error about a request could easily quote its address,
    // which holds the token.
    for (const Outcome& o : {set, show, push, failed}) EXPECT_THAT(o.out + o.err, Not(HasSubstr(token)));

    // Cleared: an empty line each.
    ASSERT_EQ(Run({"set", "WebhookURL", "WebhookHeaders"}, "\n\n").exit, 0);
    // Each of the two settings took one empty line: the first cleared the address, and the second
    // ended the headers before there were any. The test push then stops at the missing address and
    // sends nothing.
    const Outcome blank = Run({"test-push"});
    EXPECT_EQ(blank.exit, 1);
    EXPECT_THAT(blank.err, HasSubstr("The Web Hook URL cannot be blank."));
    EXPECT_THAT(Run({"show"}).out, HasSubstr("\nWebhookHeaders      (not set)\n"));
}

// A service from before the named settings closes those commands without a reply: nothing is
// saved, and the user is told why.
TEST_F(Corvanectl, ServiceWithoutPushAlerts) {
    test::FakeControlServer older;
    // The reply is the machine's name, two addresses and 18 more values, which makes the 21 lines
    // that show walks through. The commands given a reply here are the ones this older service
    // knows.
    older.SetReply("GetSettings", test::FakeControlServer::SettingsReply(
                                      "host", kAddress, "192.0.2.9", StringList(18, "0")));
    older.SetReply("UpdateStatus", {"3", "host", kAddress, "192.0.2.9"});
    older.SetReply("GetCellularProviders", {"1", "Alpha Mobile|sms.alpha.test"});
    older.SetReply("SaveSettingsChecked", {"1", "OK"});
    port_ = older.port();

    const Outcome status = Run({"status"});
    EXPECT_EQ(status.exit, 0) << status.err;
    // The output must end with the SMS line, so there is neither a line for push alerts nor one
    // for the last check, and both gaps still count as success.
    EXPECT_THAT(status.out, ::testing::EndsWith("\nSMS Text Alerts: off\n"));
    const Outcome show = Run({"show"});
    // show can print the rest of the settings, so the part that is missing is a note on standard
    // error and not a failure.
    EXPECT_EQ(show.exit, 0);
    EXPECT_THAT(show.out, Not(HasSubstr("Webhook")));
    EXPECT_THAT(show.err, HasSubstr("the service does not support push alerts"));

    // status and show have already sent commands; clearing the log makes the count below cover the
    // three runs that follow.
    older.ClearLog();
    // The third command mixes a setting the older service knows with one it does not. Saving the
    // first alone would leave the user with half of the change, so the whole command must be
    // refused.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"test-push"}, {"set", "WebhookEnabled", "on"}, {"set", "EmailEnabled", "on", "WebhookEnabled", "on"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome o = Run(args);
        EXPECT_EQ(o.exit, 7);
        EXPECT_THAT(o.err, HasSubstr("the service does not support push alerts"));
    }
    // The older service would accept SaveSettingsChecked, as it was given a reply for it. A count
    // of 0 therefore means that corvanectl did not try, not that the server turned it away.
    EXPECT_EQ(older.Count("SaveSettingsChecked") + older.Count("SaveSettings") + older.Count("SaveNamedSettings"), 0);
}

// DNS entries through corvanectl, kept by the real service at a real BIND server: added with
// the key on standard input, updated after the check that sees a change, listed with their
// state, counted in the metrics file; never a secret shown, and nothing sent after a failed
// lookup.
TEST_F(Corvanectl, DnsEntryKeepsTheNameAtBindPointingHome) {
    using Kind = test::AuthoritativeServer::Kind;
    if (!test::AuthoritativeServer::Available(Kind::Bind)) GTEST_SKIP() << "BIND is not installed";
    test::AuthoritativeServer bind(Kind::Bind);
    const auto metrics = dataDir_ / "corvane.prom";
    {
        // Written before Start and directly into the hive, because set refuses MetricsFile as a
        // setting that is read from the registry only.
        Hive hive(HivePath());
        hive.WriteValue(kSettingsKey, "MetricsFile", ValueType::REG_SZ, StringValueData(metrics.string()));
    }
    // Two checks a second, since the test waits for several of them; the service's own interval is
    // 30 minutes.
    Start({.checkInterval = 500ms});

    // KeySecret is left out of the arguments, so corvanectl asks for it on standard input.
    const Outcome add = Run({"dns", "add", "home", "rfc2136", "home.example.test", "Server=" + bind.DnsServer(),
                             "KeyName=ddns-key", "TTL=60"},
                            bind.KeySecret() + "\n");
    ASSERT_EQ(add.exit, 0) << add.err;
    // Compares the complete answer, so an old address left beside the new one fails as well as a
    // wrong one.
    const auto answers = [&](const std::string& address) {
        return bind.Dig("home.example.test", "A") == std::vector<std::string>{address};
    };
    ASSERT_TRUE(test::WaitUntil([&] { return answers(kAddress); }, kGenerous)) << test::ReadFile(dataDir_ / "events");

    // The figure: from the check that sees the new address to BIND answering it.
    const std::size_t seen = page_.RequestCount();
    page_.SetScript({test::PageReply::Address("203.0.113.6")});
    ASSERT_TRUE(test::WaitUntil([&] { return page_.RequestCount() > seen; }, kGenerous));
    const auto checked = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::WaitUntil([&] { return answers("203.0.113.6"); }, kGenerous)) << test::ReadFile(dataDir_ / "events");
    std::printf("From the check that saw the change to BIND answering the new address: %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - checked).count()));

    // The name server can answer with the new address a moment before the service has noted the
    // result of its update, so the list is polled before it is checked in detail.
    ASSERT_TRUE(test::WaitUntil([&] { return Run({"dns", "list"}).out.find("203.0.113.6") != std::string::npos; }, kGenerous));
    const Outcome list = Run({"dns", "list"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("NAME"));
    EXPECT_THAT(list.out, ::testing::ContainsRegex("home +rfc2136 +home.example.test +203.0.113.6 +[0-9T:Z-]+ +NOERROR"));
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            return test::ReadFile(metrics).find("corvane_dns_record_info{entry=\"home\",hostname=\"home.example.test\","
                                                "type=\"A\",address=\"203.0.113.6\"} 1\n") != std::string::npos;
        },
        kGenerous))
        << test::ReadFile(metrics);
    // One update for the first address and one for the second. The checks in between ran twice a
    // second and found no change, so they must not have added to the count.
    EXPECT_THAT(test::ReadFile(metrics), HasSubstr("corvane_dns_updates_total{entry=\"home\",result=\"success\"} 2\n"));

    // Lookups that fail send nothing and keep the record.
    const std::string eventsBefore = test::ReadFile(dataDir_ / "events");
    const std::size_t before = page_.RequestCount();
    page_.SetScript({test::PageReply::Status(500)});
    // More than three further requests, so that several checks in a row have met the failing page
    // before the record and the counter are looked at.
    ASSERT_TRUE(test::WaitUntil([&] { return page_.RequestCount() > before + 3; }, kGenerous));
    EXPECT_TRUE(answers("203.0.113.6"));
    EXPECT_THAT(test::ReadFile(metrics), HasSubstr("corvane_dns_updates_total{entry=\"home\",result=\"success\"} 2\n"));

    // Update Now sends the unchanged address once more.
    const Outcome update = Run({"dns", "update", "home"});
    // A check would not send an address that has not changed; this command does so on request and
    // reports the server's answer.
    EXPECT_EQ(update.exit, 0) << update.err;
    EXPECT_EQ(update.out, "Updated home.example.test: NOERROR\n");

    // A wrong key: suspended, with the reason in the list and the event log.
    ASSERT_EQ(Run({"dns", "set", "home", "KeySecret"}, "c2UelnW3BCXkNROdfJArmq72VXZtNSDpOZgtXANuQDhx\n").exit, 0);
    // The new key is well formed, so it is accepted and saved. The name server is the one to find
    // the signature wrong, which TSIG reports as BADSIG.
    const Outcome refused = Run({"dns", "update", "home"});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_THAT(refused.err, HasSubstr("BADSIG"));
    EXPECT_THAT(Run({"dns", "list"}).out, HasSubstr("suspended: BADSIG"));
    EXPECT_THAT(test::ReadFile(dataDir_ / "events"), HasSubstr("DNS entry home (home.example.test) is suspended"));

    const Outcome removed = Run({"dns", "remove", "home"});
    EXPECT_EQ(removed.exit, 0) << removed.err;
    EXPECT_THAT(Run({"dns", "list"}).out, HasSubstr("No DNS entries."));

    // Both keys are searched for, the right one and the wrong one, since the error path could
    // print a key just as well as the normal one.
    for (const auto& file : {dataDir_ / "events", dataDir_ / "service.out", metrics, programDir_ / "corvane.log"}) {
        const std::string text = test::ReadFile(file);
        EXPECT_EQ(text.find(bind.KeySecret()), std::string::npos) << file;
        EXPECT_EQ(text.find("c2VjcmV0IHRoYXQgaXMgbm90IHRoZSBrZXkgYXQgYWxs"), std::string::npos) << file;
    }
    EXPECT_EQ(test::ReadFile(HivePath()).find(bind.KeySecret()), std::string::npos);
}

TEST_F(Corvanectl, DnsCommandsRefuseBadUsageAndSecretsOnTheCommandLine) {
    Start();
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string error;
    };
    const std::vector<Case> cases{
        {{"dns"}, 2, "dns needs one of list, add, set, remove and update"},
        {{"dns", "add", "home", "carrier-pigeon", "h.example.org"}, 6, "is not one of " + dns::ProviderNames()},
        {{"dns", "add", "home", "duckdns", "myhome", "Token=abc"}, 2, "Token is a secret"},
        {{"dns", "add", "home", "duckdns"}, 2, "usage: corvanectl dns add"},
        {{"dns", "set", "home", "TTL"}, 2, "'TTL' is not of the form SETTING=VALUE"},
        {{"dns", "remove", "nothing"}, 1, "There is no DNS entry nothing."},
        {{"dns", "add", "home", "dyndns2", "h.example.org", "Username=u"}, 6, "no Server is set"},
    };
    // Each case is given a line of input, so none can fail merely because a secret was not
    // supplied. The token on the command line is refused although one could have been read.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args, "secret\n");
        EXPECT_EQ(o.exit, c.exit) << o.err;
        EXPECT_THAT(o.err, HasSubstr(c.error));
    }
    // Some cases were well formed up to their last check; the empty list shows that none of them
    // left an entry behind.
    EXPECT_THAT(Run({"dns", "list"}).out, HasSubstr("No DNS entries."));
}

// Every provider of the registry is added by dns add (its secrets asked on standard input, in
// its form's order), listed, and named by dns add --help as in the README's table.
TEST_F(Corvanectl, EveryProviderIsAddedByDnsAddAndListedByItsHelp) {
    Start();
    const Outcome help = Run({"dns", "add", "--help"});
    ASSERT_EQ(help.exit, 0) << help.err;
    const std::string readme = test::ReadFile(std::filesystem::path(CORVANE_SOURCE_DIR) / "README.md");
    // The loop goes over the program's own registry, so a provider added there is tested without a
    // change here, and fails until the help and the README both name it with the same title.
    for (const dns::DnsProvider* provider : dns::DnsProviders::All()) {
        const std::string name(provider->name);
        SCOPED_TRACE(name);
        EXPECT_THAT(help.out, HasSubstr("  " + name + "  " + std::string(provider->title) + "\n"));
        EXPECT_THAT(readme, HasSubstr("| `" + name + "` | " + std::string(provider->title) + " |"));
        std::vector<std::string> args{"dns", "add", "p-" + name, name, "home.example.org"};
        std::string secrets;
        // Builds the shortest command that the provider accepts. Values that are not required are
        // left out, and the host name is skipped because it was already given by position. A
        // secret becomes a line of input, in the order in which dns add will ask for it; the
        // others become SETTING=VALUE.
        for (const dns::ProviderValue& v : provider->values) {
            if (!v.required || v.value == dns::value::kHostname) continue;
            if (dns::IsSecretDnsValue(v.value)) {
                secrets += "secret-" + std::string(v.value) + "-" + name + "\n";
            } else {
                // A server has to look like an address to be accepted, so it gets one on the local
                // machine; for the other values any text will do.
                args.push_back(std::string(v.value) + "=" + (v.value == dns::value::kServer ? "http://127.0.0.1:1" : "v-" + name));
            }
        }
        const Outcome add = Run(args, secrets);
        EXPECT_EQ(add.exit, 0) << add.err;
        EXPECT_THAT(Run({"dns", "list"}).out, ::testing::ContainsRegex("p-" + name + " +" + name + " +home.example.org"));
    }
    const std::string hive = test::ReadFile(HivePath());
    // Each secret was built with the same beginning, so a single search of the hive covers them
    // for all the providers.
    EXPECT_EQ(hive.find("secret-"), std::string::npos) << "a secret stored in the clear";
}

// A service from before the DNS commands closes them without a reply.
TEST_F(Corvanectl, ServiceWithoutDnsUpdates) {
    test::FakeControlServer older;
    // The fake has been given no replies, so it closes each of these commands. Exit code 7 tells
    // this apart from a service that is not running, which is 3.
    port_ = older.port();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"dns", "list"}, {"dns", "remove", "home"}, {"dns", "update", "home"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const Outcome o = Run(args);
        EXPECT_EQ(o.exit, 7);
        EXPECT_THAT(o.err, HasSubstr("the service does not support DNS updates"));
    }
}

// A service from before Check Now closes it without a reply: the user is told, and the status
// simply has no line of the last check.
TEST_F(Corvanectl, ServiceWithoutCheckNow) {
    test::FakeControlServer older;
    older.SetReply("GetSettings", test::FakeControlServer::SettingsReply(
                                      "host", kAddress, "192.0.2.9", StringList(18, "0")));
    older.SetReply("UpdateStatus", {"3", "host", kAddress, "192.0.2.9"});
    port_ = older.port();

    const Outcome check = Run({"check"});
    EXPECT_EQ(check.exit, 7);
    EXPECT_THAT(check.err, HasSubstr("the service does not support Check Now"));
    // Sent once: a connection closed without a reply is taken as the answer and not tried again.
    EXPECT_EQ(older.Count("CheckNow"), 1);
    const Outcome status = Run({"status"});
    EXPECT_EQ(status.exit, 0) << status.err;
    // The small letters catch both "Last check" and "Next check".
    EXPECT_THAT(status.out, Not(HasSubstr("check")));
}

// What an administrator wrote into the hive is in force once reload returns (the unit's
// ExecReload), and the journal tells the start, the reload and the stop.
TEST_F(Corvanectl, ReloadReturnsOnceTheHiveIsInForce) {
    Start();
    // Three rounds with a different address each, so a reload that did nothing, or returned before
    // the settings were read, has three chances to show an old value.
    for (const char* address : {"first@example.test", "second@example.test", "third@example.test"}) {
        {
            // The block closes the test's hold on the hive before reload asks the service to read
            // it.
            Hive hive(HivePath());
            hive.WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ, StringValueData(address));
        }
        const Outcome reload = Run({"reload"});
        ASSERT_EQ(reload.exit, 0) << reload.err;
        EXPECT_EQ(reload.out, "");
        // No waiting here: the answer came after the re-read.
        EXPECT_EQ(Settings().at(8), address);
    }
    const std::string events = test::ReadFile(dataDir_ / "events");
    // The start line names the lookup page by its origin, without the rest of the address, and the
    // interval is the service's own because this test set none.
    EXPECT_THAT(events, HasSubstr(std::string("CorvaneSvc\tinformation\tCorvaneService ") + CORVANE_VERSION +
                                  " started: lookup pages " + page_.Origin() + "; checks every 30 minutes; network checks "));
    EXPECT_THAT(events, HasSubstr("CorvaneSvc\tinformation\tReloading the settings (asked on the control port)\n"));
    // The test stops the service itself, as the line about the stop is written on the way out and
    // can be read safely only once the process has ended.
    service_->Signal(SIGTERM);
    EXPECT_EQ(service_->Wait(kGenerous), 0);
    // Tells TearDown that there is nothing left to stop; otherwise it would signal and wait for a
    // process that has already ended.
    service_.reset();
    EXPECT_THAT(test::ReadFile(dataDir_ / "events"),
                ::testing::EndsWith(std::string("CorvaneSvc\tinformation\tCorvaneService ") + CORVANE_VERSION + " stopped\n"));
}

// The history served includes logrotate's copies, oldest first, and clearing clears them all.
TEST_F(Corvanectl, HistoryIncludesTheRotatedLogs) {
    Start();
    // The higher the number, the older the copy: this compressed one holds the oldest entry,
    // corvane.log.1 the next, and corvane.log the one the service wrote at its start. The expected
    // table below follows that order.
    ASSERT_EQ(test::RunCommand({"/bin/sh", "-c", "printf '1/1/2026,192.0.2.1,10.0.0.1\\r\\n' | gzip -9n > " +
                                                     Quoted((programDir_ / "corvane.log.2.gz").string())}),
              0);
    test::WriteFile(programDir_ / "corvane.log.1", "2/1/2026,192.0.2.2,10.0.0.1\r\n");
    const Outcome history = Run({"history"});
    ASSERT_EQ(history.exit, 0) << history.err;
    EXPECT_THAT(history.out, ::testing::MatchesRegex("DATE +PUBLIC IP +LOCAL IP\n"
                                                     "1/1/2026 +192\\.0\\.2\\.1 +10\\.0\\.0\\.1\n"
                                                     "2/1/2026 +192\\.0\\.2\\.2 +10\\.0\\.0\\.1\n"
                                                     "[^,\n]+  203\\.0\\.113\\.5  [^,\n]*\n"));
    // corvanectl is not used for clearing; the test asks the service directly over the control
    // port.
    ControlClientOptions options(port_);
    options.timeout = 30s;
    ControlClient(options).ClearHistoryLog();
    // If one of the copies survived, its entries would come back with the next history, so the
    // files themselves are checked as well as the output.
    for (const char* name : {"corvane.log", "corvane.log.1", "corvane.log.2.gz"})
        EXPECT_FALSE(std::filesystem::exists(programDir_ / name)) << name;
    EXPECT_EQ(Run({"history"}).out, "No address changes yet.\n");
}

TEST_F(Corvanectl, ReloadOnAServiceFromBeforeItIsNotSupported) {
    test::FakeControlServer older;
    port_ = older.port();
    const Outcome reload = Run({"reload"});
    EXPECT_EQ(reload.exit, 7);
    EXPECT_THAT(reload.err, HasSubstr("does not support reload"));
    // The command did reach the server, so the message comes from the missing reply and not from a
    // guess made beforehand.
    EXPECT_EQ(older.Count("ReloadSettings"), 1);
}

// The completion script with the one function it takes from bash-completion played by the test.
TEST_F(Corvanectl, BashCompletesCommandsNamesAndBooleans) {
    struct Case {
        std::vector<std::string> words;  // after the program; the last one is being typed
        std::vector<std::string> offered;
    };
    const std::vector<Case> cases = {
        {{""}, {"check", "help", "history", "providers", "set", "show", "status", "test-email", "test-push", "test-sms"}},
        {{"test"}, {"test-email", "test-push", "test-sms"}},
        {{"set", "WebhookURL", "WebhookM"}, {"WebhookMethod"}},
        {{"set", "WebhookEnabled", ""}, {"off", "on"}},
        {{"s"}, {"set", "show", "status"}},
        {{"--p"}, {"--port"}},
        {{"--port", "9522", "sh"}, {"show"}},
        {{"set", "SMTPU"}, {"SMTPUseSSL", "SMTPUsername"}},
        {{"set", "SMTPUseSSL", ""}, {"off", "on"}},
        {{"set", "EmailAddress", ""}, {}},
        {{"set", "EmailAddress", "a@x.test", "HideSys"}, {"HideSysTrayIcon"}},
        // A password takes no value: a name follows it.
        {{"set", "FTPPassword", "FTPE"}, {"FTPEnabled"}},
        // Only what set can change.
        {{"set", "PublicIP"}, {}},
        {{"show", ""}, {}},
    };
    // The stub fills the variables that the completion function reads. With "set" and "SMTPU"
    // after the program there are three words, so COMP_CWORD is 2 and points to the word being
    // typed. The offers are sorted bytewise to match the lists above, and sed removes the empty
    // line that printf writes when there is no offer.
    const std::string script = R"(
_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
_corvanectl
printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | sed '/^$/d'
)";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // The second "bash" becomes $0 of the script, so the completion file is $1; after the
        // shift the program and the typed words are left.
        std::vector<std::string> command = {"bash", "-c", script, "bash",
                                            (test::SourceDir() / "packaging/corvanectl.bash-completion").string(),
                                            (programDir_ / "corvanectl").string()};
        command.insert(command.end(), c.words.begin(), c.words.end());
        std::string output;
        ASSERT_EQ(test::RunCommand(command, &output), 0) << output;
        // One line for each word, so a case without offers expects an empty output.
        std::string expected;
        for (const std::string& word : c.offered) expected += word + "\n";
        EXPECT_EQ(output, expected);
    }
}

// Every verb's usage, by "help VERB" and by "VERB --help" alike, without a service.
TEST_F(Corvanectl, HelpForEveryVerb) {
    // Start is not called, so these runs also show that help does not need a service.
    const Outcome all = Run({"help"});
    ASSERT_EQ(all.exit, 0) << all.err;
    EXPECT_EQ(all.out, Run({"--help"}).out);
    for (const char* verb : {"status", "check", "show", "set", "providers", "test-email", "test-sms", "test-push",
                             "notify", "health", "history", "dns", "help"}) {
        SCOPED_TRACE(verb);
        const Outcome help = Run({"help", verb});
        EXPECT_EQ(help.exit, 0) << help.err;
        EXPECT_THAT(help.out, ::testing::StartsWith(std::string("Usage: corvanectl [--port PORT] ") + verb));
        EXPECT_THAT(help.out, HasSubstr("\n  " + std::string(verb)));
        EXPECT_THAT(help.out, HasSubstr("Exit codes:\n  0  success\n"));
        EXPECT_THAT(all.out, HasSubstr("\n  " + std::string(verb) + " "));
        // "help --help" is left out; for the other verbs both ways of asking must give the same
        // text.
        if (std::string(verb) != "help") {
            const Outcome flag = Run({verb, "--help"});
            EXPECT_EQ(flag.exit, 0) << flag.err;
            EXPECT_EQ(flag.out, help.out);
        }
    }
    // A sub-command's --help is its verb's.
    EXPECT_EQ(Run({"dns", "list", "--help"}).out, Run({"help", "dns"}).out);
    // Help for a verb that does not exist is bad usage, with the same message as trying to run it.
    const Outcome unknown = Run({"help", "restart"});
    EXPECT_EQ(unknown.exit, 2);
    EXPECT_THAT(unknown.err, HasSubstr("corvanectl: unknown command 'restart'"));
}

// --json prints what the table shows as JSON that python3 -m json.tool reads.
TEST_F(Corvanectl, JsonForStatusShowDnsNotifyAndHistory) {
    Start();
    // Without an entry the DNS list would be empty and would say nothing about how an entry is
    // written; notify list covers the empty case with [].
    ASSERT_EQ(Run({"dns", "add", "home", "duckdns", "myhome"}, "duck-token-5\n").exit, 0);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> has;   // texts the JSON must carry
    };
    const std::vector<Case> cases = {
        {{"status", "--json"}, {"\"computerName\": \"", "\"publicIPAddress\": \"203.0.113.5\"", "\"emailAlerts\": false",
                                "\"checks\": {\"lastCheck\": {\"time\": "}},
        {{"show", "--json"}, {"{\"name\": \"SMTPPort\", \"value\": \"25\"}", "\"SMTPPassword\", \"value\": \"(not set)\""}},
        {{"dns", "list", "--json"}, {"[{\"name\": \"home\", \"protocol\": \"duckdns\", \"hostname\": \"myhome\""}},
        {{"notify", "list", "--json"}, {"[]"}},
        {{"history", "--json"}, {"\"publicIPAddress\": \"203.0.113.5\"", "[{\"date\": \""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args);
        ASSERT_EQ(o.exit, 0) << o.err;
        for (const std::string& text : c.has) EXPECT_THAT(o.out, HasSubstr(text));
        const auto file = dataDir_ / "out.json";
        test::WriteFile(file, o.out);
        std::string parsed;
        // The texts above could all be present in output that is broken elsewhere. The parser's
        // exit code is 0 only when the whole output is valid JSON.
        EXPECT_EQ(test::RunCommand({"/usr/bin/python3", "-m", "json.tool", file.string()}, &parsed), 0) << o.out << parsed;
    }
    // The hidden settings only with --all, in JSON too.
    EXPECT_THAT(Run({"show", "--json"}).out, Not(HasSubstr("FTPHost")));
    // Shows that the setting is left out of the shorter list because it is hidden, and not because
    // JSON cannot carry it; its empty value is still written.
    EXPECT_THAT(Run({"show", "--all", "--json"}).out, HasSubstr("{\"name\": \"FTPHost\", \"value\": \"\"}"));
    // --json where it means nothing is bad usage, as any unknown argument.
    EXPECT_EQ(Run({"providers", "--json"}).exit, 2);
}

// One exit code per kind of fault, whichever verb meets it, and the manual lists the same table.
TEST_F(Corvanectl, OneTableOfExitCodes) {
    Start();
    // Gives the second case an existing entry to change, so that it fails over the value of TTL
    // and not over a missing name.
    ASSERT_EQ(Run({"dns", "add", "bad", "duckdns", "myhome"}, "duck-token-5\n").exit, 0);
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // The same kind of fault is met through different verbs: a bad value ends with 6 from set as
    // from dns set, and bad usage with 2 from dns as from status.
    for (const Case& c : std::vector<Case>{
             {{"set", "SMTPPort", "abc"}, 6},
             {{"dns", "set", "bad", "TTL=abc"}, 6},
             {{"set", "SMSTextPhoneNumber", "12345"}, 6},
             {{"set", "Colour", "red"}, 5},
             {{"dns", "frobnicate"}, 2},
             {{"status", "extra"}, 2},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.exit, c.exit) << o.err;
        // One prefix, never doubled.
        EXPECT_THAT(o.err, ::testing::StartsWith("corvanectl: "));
        // "corvanectl: " is 12 characters long, so this looks at what follows the first prefix.
        EXPECT_THAT(o.err.substr(12), Not(HasSubstr("corvanectl:")));
        EXPECT_THAT(o.err, Not(HasSubstr("Error:")));
    }
    const std::string usage = Run({"--help"}).out;
    const std::string manual = test::ReadFile(std::filesystem::path(CORVANE_SOURCE_DIR) / "packaging/man/corvanectl.1.in");
    // Just the part from this heading on is searched, so a number elsewhere in the manual does not
    // count. If the heading is missing, substr throws and the test fails.
    const std::string exitStatus = manual.substr(manual.find(".SH EXIT STATUS"));
    // The codes run from 0 to 7 in both places, and the check after the loop makes sure the manual
    // does not list an 8. A new code therefore needs the help, the manual and this test changed
    // together.
    for (int code = 0; code <= 7; ++code) {
        EXPECT_THAT(usage, HasSubstr("\n  " + std::to_string(code) + "  ")) << code;
        EXPECT_THAT(exitStatus, HasSubstr(".TP\n.B " + std::to_string(code) + "\n")) << code;
    }
    EXPECT_THAT(exitStatus, Not(HasSubstr(".B 8\n")));
}

}  // namespace
}  // namespace corvane
