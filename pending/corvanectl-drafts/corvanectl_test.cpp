// corvanectl against the real CorvaneService on 127.0.0.1: each command, each error with its
// exit code, a password given on standard input stored protected, a user outside the group
// refused, and the test messages through a real SMTP server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "common/control_client.h"
#include "platform/data_protection.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/smtp_test_server.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// Upper bound for each wait on the service or the mail server. A wait ends as soon as its
// condition holds, so the length costs time only when something fails.
constexpr auto kGenerous = 60s;
constexpr const char* kAddress = "203.0.113.5";
constexpr const char* kPassword = "Ctl-Pa55word-7f3e";

// Starts at -1, which no expected exit code here equals, so an Outcome that was never filled in
// cannot pass for a result.
struct Outcome {
    int exit = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Each test gets its own service process, port, registry hive and folders, so settings saved by
// one test never reach another. Members are destroyed in reverse order: the process and mail
// server objects go before the folders they use, and the lookup page goes last.
class Corvanectl : public ::testing::Test {
protected:
    void SetUp() override {
        // Copies of the programs of their own, so the history log beside them is this test's.
        for (const char* name : {"CorvaneService", "corvanectl"})
            std::filesystem::copy_file(test::BinDir() / name, programDir_ / name);
        // Started for each test, but the service learns of it only when a test saves its port as
        // SMTPPort.
        smtp_ = std::make_unique<test::SmtpTestServer>(dataDir_ / "smtp", test::SmtpTestServer::Options{});
        // The lookup address, the providers and the page's answer are all in place before the
        // service starts, because its first check runs at once and SetUp waits for that check's
        // result.
        Hive hive(HivePath());
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ, StringValueData(page_.Url()));
        // The tests count on this order: Alpha Mobile is position 0 and Beta Wireless position 1,
        // with 2 the first position out of range.
        for (const auto& [name, gateway] : std::vector<std::pair<std::string, std::string>>{
                 {"Alpha Mobile", "sms.alpha.test"}, {"Beta Wireless", "text.beta.test"}})
            hive.WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
        page_.SetScript({test::PageReply::Address(kAddress)});

        test::Process::Options o;
        o.args = {(programDir_ / "CorvaneService").string(), "-CONSOLE"};
        o.env = {{"CORVANE_REGISTRY", HivePath().string()},
                 {"CORVANE_EVENT_LOG", (dataDir_ / "events").string()},
                 {"CORVANE_CONTROL_PORT", std::to_string(port_)},
                 {"LC_ALL", "C"}};
        // Removed so that values from the environment of the test run do not reach the service.
        o.unsetEnv = {"NOTIFY_SOCKET", "CORVANE_CA_BUNDLE"};
        o.stdoutFile = dataDir_ / "service.out";
        o.stderrFile = dataDir_ / "service.err";
        service_ = std::make_unique<test::Process>(o);
        // An open port alone is not enough: status, show and history also need the address from
        // the first check, so the log is awaited next.
        ASSERT_TRUE(test::WaitForPort(port_, kGenerous));
        // The first check is done once the address is in the history log.
        ASSERT_TRUE(test::WaitUntil([&] { return test::ReadFile(programDir_ / "corvane.log").find(kAddress) !=
                                                 std::string::npos; },
                                    kGenerous))
            << test::ReadFile(dataDir_ / "service.err");
    }

    void TearDown() override {
        // Exit code 0 after SIGTERM is part of every test here: a service that crashes or hangs
        // while stopping fails the test even if its own checks passed.
        service_->Signal(SIGTERM);
        EXPECT_EQ(service_->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "service.err");
    }

    // Runs corvanectl with these arguments (the port first), feeding input on standard input.
    Outcome Run(std::vector<std::string> args, const std::string& input = "",
                std::vector<std::string> prefix = {}) {
        // Static, so the number keeps rising across tests in one process and every run has its own
        // in, out and err files. The password test relies on the "in" prefix to skip the files
        // that hold the input.
        static int run = 0;
        const std::string tag = std::to_string(++run);
        const auto in = dataDir_ / ("in" + tag), out = dataDir_ / ("out" + tag), err = dataDir_ / ("err" + tag);
        test::WriteFile(in, input);
        // The prefix goes before the program, so a wrapper such as setpriv can start corvanectl as
        // another user.
        std::vector<std::string> command = prefix;
        command.push_back((programDir_ / "corvanectl").string());
        // Comes before the test's own arguments, so a test can pass a second --port.
        // ServiceNotReachable does so and expects the later one to count.
        command.insert(command.end(), {"--port", std::to_string(port_)});
        command.insert(command.end(), args.begin(), args.end());
        std::string line;
        for (const std::string& word : command) line += "'" + word + "' ";
        line += "<'" + in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        Outcome outcome;
        // The shell runs just this one command, so its exit code is that of corvanectl.
        outcome.exit = test::RunCommand({"/bin/sh", "-c", line});
        outcome.out = test::ReadFile(out);
        outcome.err = test::ReadFile(err);
        return outcome;
    }

    // Asks the service directly through the control client rather than through show, so a mistake
    // in how corvanectl prints settings cannot hide one in how it saves them. The tests address
    // the result by position.
    StringList Settings() {
        ControlClientOptions options;
        options.port = port_;
        options.timeout = 30s;
        return ControlClient(options).GetSettings();
    }

    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }

    test::LookupPage page_;
    test::TempDir programDir_;
    test::TempDir dataDir_;
    std::uint16_t port_ = test::FreeLoopbackPort();
    std::unique_ptr<test::SmtpTestServer> smtp_;
    std::unique_ptr<test::Process> service_;
};

TEST_F(Corvanectl, StatusShowsWhatUpdateStatusGives) {
    const Outcome o = Run({"status"});
    ASSERT_EQ(o.exit, 0) << o.err;
    // The labels are padded to 19 characters, so the three values line up in one column.
    EXPECT_EQ(o.out, "Computer Name      " + LookupComputerName() + "\nPublic IP Address  " + kAddress +
                         "\nLocal IP Address   " + LookupLocalIPAddress() + "\n");
}

TEST_F(Corvanectl, SetChangesTheNamedValuesAndShowListsEverySetting) {
    // Mixes spellings on purpose: a name in another case, on, TRUE and off as booleans, a provider
    // by name in lower case, and a value that starts with a dash and must not be taken for an
    // option.
    const Outcome set = Run({"set", "EmailEnabled", "on", "smsTextEnabled", "TRUE", "EmailAddress", "a@x.test, b@x.test",
                             "SMTPServer", "127.0.0.1", "SMTPPort", "2525", "SMTPUseSSL", "off", "SMSTextProvider",
                             "beta wireless", "SMSTextPhoneNumber", "5555555555", "RunProgramPath", "-x"});
    ASSERT_EQ(set.exit, 0) << set.err;
    const StringList settings = Settings();
    ASSERT_EQ(settings.size(), 22u);
    // Switches travel as text, "-1" for on and "0" for off, whichever spelling was typed.
    EXPECT_EQ(settings[4], "-1");
    EXPECT_EQ(settings[5], "-1");
    EXPECT_EQ(settings[8], "a@x.test, b@x.test");
    EXPECT_EQ(settings[9], "127.0.0.1");
    EXPECT_EQ(settings[10], "2525");
    EXPECT_EQ(settings[11], "0");
    EXPECT_EQ(settings[15], "5555555555");
    // The provider is kept as its position: "beta wireless" matches Beta Wireless, entry 1.
    EXPECT_EQ(settings[16], "1");
    EXPECT_EQ(settings[17], "-x");

    // Names only two settings. The show below still finds the address, port and SMS switch of the
    // first call, so set leaves the values it does not name alone.
    ASSERT_EQ(Run({"set", "EmailEnabled", "false", "SMSTextProvider", "0"}).exit, 0);
    const Outcome show = Run({"show"});
    ASSERT_EQ(show.exit, 0) << show.err;
    for (const char* line : {"EmailEnabled        off\n", "SMSTextEnabled      on\n",
                             "EmailAddress        a@x.test, b@x.test\n", "SMTPPort            2525\n",
                             "SMSTextProvider     0 (Alpha Mobile)\n", "SMTPPassword        (not set)\n",
                             "FTPPassword         (not set)\n", "PublicIPAddress     203.0.113.5\n"})
        EXPECT_THAT(show.out, HasSubstr(line));
    // One line fewer than the 22 entries of the settings reply. A new setting changes both counts
    // and may shift the positions used above.
    EXPECT_EQ(std::count(show.out.begin(), show.out.end(), '\n'), 21);
}

TEST_F(Corvanectl, PasswordFromStandardInputIsStoredProtectedAndNeverShown) {
    // SMTPPassword stands without a value, and the next word is read as the next setting name. If
    // it were taken as the value, the password would become "SMTPUsername" and the checks below
    // would fail.
    const Outcome set = Run({"set", "SMTPAuthenticate", "on", "SMTPPassword", "SMTPUsername", "owner"},
                            std::string(kPassword) + "\n");
    ASSERT_EQ(set.exit, 0) << set.err;
    const StringList settings = Settings();
    ASSERT_EQ(settings.size(), 22u);
    EXPECT_EQ(settings[12], "-1");
    EXPECT_EQ(settings[13], "owner");
    // The line break that ends the input line is not part of the password.
    EXPECT_EQ(settings[14], kPassword);

    const Outcome show = Run({"show"});
    EXPECT_THAT(show.out, HasSubstr("SMTPPassword        (set)\n"));
    EXPECT_THAT(show.out + set.out + set.err, Not(HasSubstr(kPassword)));
    {
        // The block closes this hive before the files are read below. OpenExisting fits here
        // because the service already uses the hive.
        Hive hive(HivePath(), Hive::Mode::OpenExisting);
        auto stored = hive.ReadValue(kSettingsKey, "SMTPPassword");
        ASSERT_TRUE(stored);
        // A plain text setting would be REG_SZ; the binary type shows the password took the
        // protected path.
        EXPECT_EQ(stored->type, ValueType::REG_BINARY);
    }
    // In no file of the service's, the hive's journal included.
    for (const auto& folder : {dataDir_.path(), programDir_.path()})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("in", 0) != 0)
                EXPECT_THAT(test::ReadFile(entry.path()), Not(HasSubstr(kPassword))) << entry.path();

    // No line on standard input: nothing saved.
    const Outcome none = Run({"set", "FTPPassword"});
    EXPECT_EQ(none.exit, 6);
    EXPECT_THAT(none.err, HasSubstr("FTPPassword: no password on standard input"));
}

struct ErrorCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    std::vector<std::string> args;
    // In these cases 2 means a badly formed command line, 5 a name that cannot be set, and 6 a
    // value that is not accepted.
    int exit;
    const char* message;
};

class CorvanectlError : public Corvanectl, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CorvanectlError, ExitsWithItsCodeAndSavesNothing) {
    // Compared with the state after the command. UnknownSetting and BadBoolean put a valid pair
    // before the bad one, so saving pair by pair would show up as a difference.
    const StringList before = Settings();
    const Outcome o = Run(GetParam().args);
    EXPECT_EQ(o.exit, GetParam().exit) << o.err;
    EXPECT_THAT(o.err, HasSubstr(GetParam().message));
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Settings(), before);
}

// ProviderOutOfRange uses 2 because the fixture registers two providers, which makes 0 to 1 the
// valid range.
INSTANTIATE_TEST_SUITE_P(
    Cases, CorvanectlError,
    ::testing::Values(
        ErrorCase{"NoCommand", {}, 2, "no command given"},
        ErrorCase{"UnknownCommand", {"restart"}, 2, "unknown command 'restart'"},
        ErrorCase{"MissingValue", {"set", "EmailAddress"}, 2, "EmailAddress needs a value"},
        ErrorCase{"ArgumentsToStatus", {"status", "now"}, 2, "status takes no arguments"},
        ErrorCase{"UnknownSetting", {"set", "EmailEnabled", "on", "Colour", "red"}, 5, "unknown setting 'Colour'"},
        ErrorCase{"FilledInByTheService", {"set", "PublicIPAddress", "192.0.2.1"}, 5, "PublicIPAddress is not a setting"},
        ErrorCase{"BadBoolean", {"set", "EmailAddress", "a@x.test", "EmailEnabled", "maybe"}, 6,
                  "EmailEnabled is on or off, not 'maybe'"},
        ErrorCase{"BadPort", {"set", "SMTPPort", "25a"}, 6, "SMTPPort is a port number from 1 to 65535, not '25a'"},
        ErrorCase{"PortOutOfRange", {"set", "SMTPPort", "70000"}, 6, "not '70000'"},
        ErrorCase{"ProviderOutOfRange", {"set", "SMSTextProvider", "2"}, 6, "a position from 0 to 1"},
        ErrorCase{"UnknownProvider", {"set", "SMSTextProvider", "Gamma"}, 6, "not 'Gamma'"},
        ErrorCase{"LineBreak", {"set", "SMTPServer", "a\nb"}, 6, "SMTPServer cannot hold a line break"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Corvanectl, ServiceNotReachable) {
    // A port just found free has no listener, so the connection fails while the fixture's service
    // keeps running on its own port.
    const std::uint16_t closed = test::FreeLoopbackPort();
    const Outcome o = Run({"--port", std::to_string(closed), "status"});
    EXPECT_EQ(o.exit, 3) << o.err;
    EXPECT_THAT(o.err, HasSubstr("cannot reach CorvaneService on 127.0.0.1:" + std::to_string(closed)));
}

// The shell opens the input and output files before setpriv changes the user, so nobody needs no
// access of its own to them.
TEST_F(Corvanectl, UserOutsideTheGroupIsNotAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    // nobody, in no group at all: neither root, nor the service's user, nor a member.
    const Outcome o = Run({"show"}, "", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"});
    EXPECT_EQ(o.exit, 4) << o.err;
    EXPECT_THAT(o.err, HasSubstr("it serves only root, its own user _corvane and members of the group corvane"));
    EXPECT_EQ(o.out, "");
}

TEST_F(Corvanectl, ProvidersAndHistory) {
    const Outcome providers = Run({"providers"});
    ASSERT_EQ(providers.exit, 0) << providers.err;
    EXPECT_EQ(providers.out, "  0  Alpha Mobile (sms.alpha.test)\n  1  Beta Wireless (text.beta.test)\n");

    const Outcome history = Run({"history"});
    ASSERT_EQ(history.exit, 0) << history.err;
    // The pattern must match the whole output. What precedes the address differs from run to run
    // and is matched loosely.
    EXPECT_THAT(history.out, ::testing::MatchesRegex(".+  203\\.0\\.113\\.5 +" + LookupLocalIPAddress() + "\n"));
}

TEST_F(Corvanectl, TestMessagesGoOutWithTheSavedSettings) {
    ASSERT_EQ(Run({"set", "EmailAddress", "a@x.test, b@x.test", "SMTPServer", "127.0.0.1", "SMTPPort",
                   std::to_string(smtp_->port()), "SMSTextPhoneNumber", "5555555555", "SMSTextProvider", "1"})
                  .exit,
              0);
    const Outcome email = Run({"test-email"});
    ASSERT_EQ(email.exit, 0) << email.err;
    EXPECT_EQ(email.out, "Success: Test Email Sent\n");
    const Outcome sms = Run({"test-sms"});
    ASSERT_EQ(sms.exit, 0) << sms.err;
    EXPECT_EQ(sms.out, "Success: (SMS) Text Message Sent\n");

    // Each command has ended before the next starts, so the email is message 0 and the text
    // message is message 1.
    const auto mails = smtp_->WaitForMessages(2, kGenerous);
    ASSERT_EQ(mails.size(), 2u);
    const std::string facts = "Computer Name: " + LookupComputerName() + "\r\nPublic IP Address: " + kAddress +
                              "\r\nLocal IP Address: " + LookupLocalIPAddress();
    EXPECT_EQ(mails[0].HeaderFields().at("Subject"), "Corvane Alert (TEST)");
    EXPECT_EQ(mails[0].mailFrom, "a@x.test");
    EXPECT_EQ(mails[0].rcptTos, (std::vector<std::string>{"a@x.test", "b@x.test"}));
    // Only the end is compared, because the date line before the rule changes with the clock.
    EXPECT_THAT(mails[0].DecodedBody(), ::testing::EndsWith("\r\n===================================\r\n" + facts));
    EXPECT_EQ(mails[1].HeaderFields().at("Subject"), "Corvane(TEST)");
    EXPECT_EQ(mails[1].HeaderFields().at("From"), "Corvane <a@x.test>");
    EXPECT_EQ(mails[1].rcptTos, std::vector<std::string>{"5555555555@text.beta.test"});
    EXPECT_EQ(mails[1].DecodedBody(), "Computer Name: " + LookupComputerName() + "\nPublic IP Address: " + kAddress +
                                          "\nLocal IP Address: " + LookupLocalIPAddress());

    // A mail server that is not there: the session log, exit code 1.
    ASSERT_EQ(Run({"set", "SMTPPort", std::to_string(test::FreeLoopbackPort())}).exit, 0);
    const Outcome failed = Run({"test-email"});
    EXPECT_EQ(failed.exit, 1);
    EXPECT_THAT(failed.err, HasSubstr("127.0.0.1"));
    EXPECT_EQ(failed.out, "");
}

TEST_F(Corvanectl, TestMessagesCheckTheSettingsFirst) {
    // Table: what is missing, the command, the message.
    const std::vector<std::tuple<std::vector<std::string>, const char*, const char*>> cases = {
        {{}, "test-email", "The Email Address cannot be blank."},
        {{"EmailAddress", "a@x.test"}, "test-email", "The SMTP Server cannot be blank."},
        {{"SMSTextPhoneNumber", "555555555"}, "test-sms", "Error: The phone number is not correct."},
        {{"SMSTextPhoneNumber", "5555555555", "SMSTextProvider", "-1"}, "test-sms",
         "Error: Please select a mobile provider."},
        {{"SMSTextProvider", "0"}, "test-sms", "Corvane uses an email engine to send SMS Text messages"},
    };
    // Rows build on each other, since nothing is reset between them. The last one reaches the
    // email details message only because row 2 saved an address, row 4 a ten-digit number, and no
    // row an SMTP server. Reordering rows changes the expected messages.
    for (const auto& [settings, command, message] : cases) {
        SCOPED_TRACE(command + std::string(": ") + message);
        if (!settings.empty()) {
            std::vector<std::string> args = {"set"};
            args.insert(args.end(), settings.begin(), settings.end());
            ASSERT_EQ(Run(args).exit, 0);
        }
        const Outcome o = Run({command});
        EXPECT_EQ(o.exit, 1);
        EXPECT_THAT(o.err, HasSubstr(message));
    }
    EXPECT_TRUE(smtp_->Messages().empty());
}

}  // namespace
}  // namespace corvane
