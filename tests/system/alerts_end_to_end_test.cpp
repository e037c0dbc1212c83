// The real CorvaneService sending its alerts to a real SMTP server on 127.0.0.1 when the
// lookup page reports a new address, and what happens when an alert fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>

#include "alerts/mail_message.h"
#include "helper/helper_messages.h"
#include "platform/data_protection.h"
#include "platform/host_lookup.h"
#include "platform/registry.h"
#include "protocol/control_client.h"
#include "service/settings_store.h"
#include "support/lookup_page.h"
#include "support/smtp_test_server.h"
#include "support/stored_settings.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;
using test::ReceivedMail;
using ::testing::HasSubstr;
using ::testing::Not;

// An upper limit for waits that end as soon as their condition holds, so its length costs time
// only when a test fails.
constexpr auto kGenerous = 60s;
constexpr const char* kPassword = "E2e-Pa55word";
// The blank after the comma matters: the first test checks that the service's record loses it
// while the registry keeps it.
constexpr const char* kRecipients = "owner@x.test, family@x.test";

class AlertsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy of the program of its own, so its history log is this test's alone.
        program_ = programDir_ / "CorvaneService";
        std::filesystem::copy_file(test::BinDir() / "CorvaneService", program_);
        // The folder is new for each test, so the CA is made anew each time and Start() has to
        // pass on its path.
        certs_ = test::MakeTestCertificates(dataDir_ / "certs");
        // STARTTLS with a certificate of the test CA: the login needs encryption.
        smtp_ = std::make_unique<test::SmtpTestServer>(
            dataDir_ / "smtp", test::SmtpTestServer::Options{.mode = test::SmtpTestServer::Mode::StartTls,
                                                             .user = "owner",
                                                             .password = kPassword,
                                                             .cert = certs_.serverCert,
                                                             .key = certs_.serverKey});

        // The same file that Start() names to the service as its registry.
        Hive hive(HivePath());
        DataProtector protector(MachineKeyPathFor(HivePath()));
        const SettingsStorage storage{hive, protector};
        hive.WriteValue(kSettingsKey, "PublicIPLookupURL", ValueType::REG_SZ, StringValueData(page_.Url()));
        // SMTPUseSSL is "0" although the server runs in STARTTLS mode: the tests expect the login
        // to succeed all the same. Recipients and password are the constants above, so the
        // expectations can refer to them.
        const std::vector<std::pair<std::string, std::string>> settings = {
            {"EmailEnabled", "-1"},
            {"SMSTextEnabled", "-1"},
            {"EmailAddress", kRecipients},
            {"SMTPServer", "127.0.0.1"},
            {"SMTPPort", std::to_string(smtp_->port())},
            {"SMTPUseSSL", "0"},
            {"SMTPAuthenticate", "-1"},
            {"SMTPUsername", "owner"},
            {"SMTPPassword", kPassword},
            {"SMSTextPhoneNumber", "5555555555"},
            {"SMSTextProvider", "1"},
        };
        for (const auto& [name, value] : settings) WriteSettingValue(storage, name, value);
        // SMSTextProvider "1" counts from 0 and so means the second entry, Beta Wireless; the text
        // messages are expected at text.beta.test.
        for (const auto& [name, gateway] : std::vector<std::pair<std::string, std::string>>{
                 {"Alpha Mobile", "sms.alpha.test"}, {"Beta Wireless", "text.beta.test"}}) {
            hive.WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
        }
    }

    // Another server in place of the fixture's, and the port setting pointing at it.
    void ReplaceServer(test::SmtpTestServer::Options options) {
        // User and password are always the fixture's, whatever the caller passed, so that they
        // match the settings already in the registry.
        options.user = "owner";
        options.password = kPassword;
        // The new server is up before the assignment destroys the old one, so it gets a different
        // port and the setting has to follow. Call this before Start(), so that the first check
        // finds the right port.
        smtp_ = std::make_unique<test::SmtpTestServer>(dataDir_ / "smtp2", options);
        SetSetting("SMTPPort", std::to_string(smtp_->port()));
    }

    void SetSetting(const std::string& name, const std::string& value) { test::StoreSettings(HivePath(), {{name, value}}); }

    // A missing value reads as empty text, so an expectation on it fails with a readable
    // difference instead of an exception.
    std::string HiveText(const std::string& name) {
        Hive hive(HivePath(), Hive::Mode::OpenExisting);
        auto value = hive.ReadValue(kSettingsKey, name);
        return value ? StringFromValueData(value->data) : std::string();
    }

    // The tests use 300 ms to see several checks and 1800000 ms, half an hour, to see just the
    // first one.
    std::unique_ptr<test::Process> Start(std::chrono::milliseconds interval) {
        test::Process::Options o = test::ConsoleServiceOptions(program_, dataDir_.path(), controlPort_, interval);
        // Without the test CA the service would have no reason to accept the server's certificate.
        o.env["CORVANE_CA_BUNDLE"] = certs_.caCert.string();
        return std::make_unique<test::Process>(o);
    }

    // Both a timeout and another exit code fail the expectation, and the service's stderr is then
    // shown.
    void Stop(test::Process& service) {
        service.Signal(SIGTERM);
        EXPECT_EQ(service.Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    }

    std::filesystem::path HivePath() const { return dataDir_ / "registry.db"; }
    std::string Events() const { return test::EventLogWithoutChangeNotes(test::ReadFile(dataDir_ / "events")); }
    std::filesystem::path LogPath() const { return programDir_ / "corvane.log"; }

    // The history log's lines without their date and time.
    std::vector<std::string> LoggedEntries() const {
        std::vector<std::string> entries;
        const std::string text = test::ReadFile(LogPath());
        std::size_t start = 0;
        // Only lines that already have their CR LF count, so a line caught half written is not
        // taken by a polling test.
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = text.substr(start, end - start);
            // Cuts behind the first comma, which leaves the address and the local address. A line
            // without a comma stays whole, since npos + 1 is 0.
            entries.push_back(line.substr(line.find(',') + 1));
        }
        return entries;
    }

    // Compares with the page's own count, so a test that wants two more requests passes the
    // present count plus two.
    bool WaitForRequests(std::size_t count) {
        return test::WaitUntil([&] { return page_.RequestCount() >= count; }, kGenerous);
    }

    test::LookupPage page_;
    test::TempDir programDir_;
    // Declared before smtp_ and so destroyed after it: the server has stopped by the time its
    // folder is removed.
    test::TempDir dataDir_;
    std::filesystem::path program_;
    std::uint16_t controlPort_ = test::FreeLoopbackPort();
    test::TestCertificates certs_;
    std::unique_ptr<test::SmtpTestServer> smtp_;
};

// Two addresses with two alerts each make four mails. The e-mail goes out before the text message,
// so address i owns mails 2 * i and 2 * i + 1.
TEST_F(AlertsEndToEnd, EachChangeSendsBothAlertsThenWritesTheLogLine) {
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("198.51.100.7")});
    auto service = Start(300ms);
    const auto mails = smtp_->WaitForMessages(4, kGenerous);
    ASSERT_EQ(mails.size(), 4u) << test::ReadFile(dataDir_ / "stderr");
    // The log line comes after the alerts, so four received mails do not yet mean that the second
    // line is written.
    ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 2; }, kGenerous));

    // Later ticks see the same address: nothing more goes out.
    const std::size_t seen = page_.RequestCount();
    // Waiting for two requests and not one gives the check behind the first of them time to send a
    // wrong extra mail, which the count of messages below would then show.
    ASSERT_TRUE(WaitForRequests(seen + 2));
    ControlClientOptions options;
    options.port = controlPort_;
    options.timeout = 30s;
    // The control port answers only while the service runs, so the settings are fetched before the
    // stop.
    const StringList reply = ControlClient(options).GetSettings();
    Stop(*service);

    const std::string computer = LookupComputerName();
    const std::string local = LookupLocalIPAddress();
    EXPECT_EQ(smtp_->Messages().size(), 4u);
    const std::vector<std::string> addresses = {"203.0.113.5", "198.51.100.7"};
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        const ReceivedMail& email = mails[2 * i];
        EXPECT_EQ(email.mailFrom, "owner@x.test");
        EXPECT_EQ(email.rcptTos, (std::vector<std::string>{"owner@x.test", "family@x.test"}));
        EXPECT_EQ(email.login, "owner");
        EXPECT_EQ(email.HeaderFields().at("Subject"), "Corvane Alert");
        // The tail of the e-mail is fixed text. The part before it holds the date, so the body is
        // compared only at its start and its end.
        const std::string facts = "\r\n===================================\r\nComputer Name: " + computer +
                                  "\r\nPublic IP Address: " + addresses[i] + "\r\nLocal IP Address: " + local;
        const std::string body = email.DecodedBody();
        EXPECT_EQ(body.rfind("Date: ", 0), 0u) << body;
        // The size is compared first because the subtraction would wrap around for a shorter body.
        EXPECT_TRUE(body.size() > facts.size() && body.compare(body.size() - facts.size(), facts.size(), facts) == 0)
            << body;

        const ReceivedMail& sms = mails[2 * i + 1];
        EXPECT_EQ(sms.mailFrom, "owner@x.test");
        EXPECT_EQ(sms.rcptTos, std::vector<std::string>{"5555555555@text.beta.test"});
        EXPECT_EQ(sms.HeaderFields().at("From"), "Corvane <owner@x.test>");
        // The text message carries the same facts with plain line feeds, and without the date and
        // the ruler line.
        EXPECT_EQ(sms.DecodedBody(),
                  "Computer Name: " + computer + "\nPublic IP Address: " + addresses[i] + "\nLocal IP Address: " + local);
    }
    EXPECT_EQ(LoggedEntries(), (std::vector<std::string>{"203.0.113.5," + local, "198.51.100.7," + local}));
    EXPECT_EQ(Events(), "");
    // The blanks are gone from the service's record, not from the registry.
    ASSERT_GT(reply.size(), 8u);
    // Index 8 is the list of recipients; the size was asserted above because reading past the end
    // would be undefined.
    EXPECT_EQ(reply[8], "owner@x.test,family@x.test");
    EXPECT_EQ(HiveText("EmailAddress"), kRecipients);
}

TEST_F(AlertsEndToEnd, RefusedLoginLosesTheAlertsWithWarningsAndTheLogLineIsWritten) {
    // Changes the registry only. The server keeps the fixture's password and so refuses the login.
    SetSetting("SMTPPassword", "Wrong-Pa55word");
    page_.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(300ms);
    ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 1; }, kGenerous))
        << test::ReadFile(dataDir_ / "stderr");
    // Two more requests after the failure show that the service goes on with its checks.
    ASSERT_TRUE(WaitForRequests(page_.RequestCount() + 2));
    EXPECT_TRUE(service->Running());
    Stop(*service);

    EXPECT_TRUE(smtp_->Messages().empty());
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{"203.0.113.5," + LookupLocalIPAddress()});
    const std::string events = Events();
    // The pattern has to match the whole text, so a third entry or another order fails too. 535 is
    // the SMTP reply code for refused credentials.
    EXPECT_THAT(events, ::testing::MatchesRegex("CorvaneSvc\twarning\tEmail alert could not be sent: [^\n]*535[^\n]*\n"
                                                "CorvaneSvc\twarning\tSMS text alert could not be sent: [^\n]*535[^\n]*\n"));
    EXPECT_THAT(events, Not(HasSubstr("Wrong-Pa55word")));
    // AUTH carries the password in base64, so a logged protocol line could give it away in that
    // form.
    EXPECT_THAT(events, Not(HasSubstr(mail::Base64("Wrong-Pa55word"))));
}

// Six checks find a change in at least one family, and each sends one e-mail and one text message:
// 12 mails. The history gets a line per changed address: 2 + 1 + 1 + 2 + 1 + 1 = 8.
TEST_F(AlertsEndToEnd, IPv6AndIPv4ChangesEachRaiseAlertsAndHistoryLines) {
    test::LookupPage page6("::1");
    // A REG_DWORD is four bytes with the lowest first. The length is given because the literal
    // holds zero bytes and would otherwise end after the first byte.
    Hive(HivePath()).WriteValue(kSettingsKey, "WatchPublicIPv6", ValueType::REG_DWORD, std::string("\1\0\0\0", 4));
    Hive(HivePath()).WriteValue(kSettingsKey, "PublicIPv6LookupURL", ValueType::REG_SZ, StringValueData(page6.Url()));
    // Check n asks each page once: request n of each script is what check n sees.
    page_.SetScript({PageReply::Address("203.0.113.5"), PageReply::Address("203.0.113.5"),
                     PageReply::Address("198.51.100.7"), PageReply::Address("198.51.100.8"),
                     PageReply::Address("198.51.100.9"), PageReply::Status(500)});
    // The line end in the first reply must not reach the log, the alerts or the registry, where
    // the bare address is expected.
    page6.SetScript({PageReply::Address("2001:db8::1\n"), PageReply::Address("2001:db8::2"),
                     PageReply::Address("2001:db8::2"), PageReply::Address("2001:db8::3"), PageReply::Status(500),
                     PageReply::Address("2001:db8::4")});
    auto service = Start(300ms);
    const auto mails = smtp_->WaitForMessages(12, kGenerous);
    ASSERT_EQ(mails.size(), 12u) << test::ReadFile(dataDir_ / "stderr");
    ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 8; }, kGenerous));
    // The scripts have six replies, so eight requests mean that checks went on past their end
    // before the counts are compared.
    ASSERT_TRUE(test::WaitUntil([&] { return page6.RequestCount() >= 8; }, kGenerous));
    ControlClientOptions options;
    options.port = controlPort_;
    options.timeout = 30s;
    EXPECT_EQ(ControlClient(options).GetPublicIPv6(), "2001:db8::4");
    // Written while the service runs, to show that the setting is read again without a restart.
    Hive(HivePath()).WriteValue(kSettingsKey, "WatchPublicIPv6", ValueType::REG_DWORD, std::string(4, '\0'));
    // The next check sees the watch off: the address is no longer reported.
    ASSERT_TRUE(test::WaitUntil([&] { return ControlClient(options).GetPublicIPv6().empty(); }, kGenerous));
    Stop(*service);

    const std::string local = LookupLocalIPAddress();
    EXPECT_EQ(LoggedEntries(), (std::vector<std::string>{
                                   "203.0.113.5," + local, "2001:db8::1," + local,   // first run: both
                                   "2001:db8::2," + local,                          // IPv6 alone
                                   "198.51.100.7," + local,                         // IPv4 alone
                                   "198.51.100.8," + local, "2001:db8::3," + local,  // both
                                   "198.51.100.9," + local,                         // IPv6 lookup failed
                                   "2001:db8::4," + local}));                       // IPv4 lookup failed
    EXPECT_EQ(smtp_->Messages().size(), 12u);
    // The pair of addresses expected in each check's alerts. A family that did not change, or
    // whose lookup failed, appears with its last known address: check 5 still names 2001:db8::3,
    // and check 6 still names 198.51.100.9.
    const std::vector<std::pair<std::string, std::string>> alerted = {
        {"203.0.113.5", "2001:db8::1"},  {"203.0.113.5", "2001:db8::2"},  {"198.51.100.7", "2001:db8::2"},
        {"198.51.100.8", "2001:db8::3"}, {"198.51.100.9", "2001:db8::3"}, {"198.51.100.9", "2001:db8::4"}};
    for (std::size_t i = 0; i < alerted.size(); ++i) {
        const std::string facts = "Computer Name: " + LookupComputerName() + "\nPublic IP Address: " + alerted[i].first +
                                  "\nPublic IPv6 Address: " + alerted[i].second + "\nLocal IP Address: " + local;
        EXPECT_EQ(mails[2 * i + 1].DecodedBody(), facts) << i;
        // The e-mail holds the same facts with CR LF line ends, so the expected text is converted
        // before it is compared.
        EXPECT_THAT(mails[2 * i].DecodedBody(),
                    ::testing::EndsWith(std::regex_replace(facts, std::regex("\n"), "\r\n")))
            << i;
    }
    EXPECT_EQ(HiveText("PublicIPv6Address"), "2001:db8::4");
    // The last IPv4 lookups failed, and the stored address is still the last good one.
    EXPECT_EQ(HiveText("PublicIPAddress"), "198.51.100.9");
}

// A server that never answers the end of the data (nor QUIT after it): each alert gives up
// within its bound, so the change's log line comes within a minute with both alerts on.
TEST_F(AlertsEndToEnd, ServerStallingAfterTheDataDelaysTheLogLineByLessThanAMinute) {
    ReplaceServer({.mode = test::SmtpTestServer::Mode::StartTls, .cert = certs_.serverCert, .key = certs_.serverKey,
                   .stall = "data"});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    const auto started = std::chrono::steady_clock::now();
    // With half an hour between checks only the first one falls into the test, so a second check
    // cannot add mails or warnings.
    auto service = Start(1800000ms);
    // Waits longer than the 60 seconds allowed, so a service that is somewhat too slow fails on
    // the measured time below and not on a bare timeout.
    ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 1; }, 90s))
        << test::ReadFile(dataDir_ / "stderr");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
    Stop(*service);
    // The server records a message before it falls silent, so both count as received although the
    // service reports them as timed out.
    EXPECT_EQ(smtp_->Messages().size(), 2u) << "both alerts reached the server";
    EXPECT_THAT(Events(), ::testing::MatchesRegex("CorvaneSvc\twarning\tEmail alert could not be sent: Timeout[^\n]*\n"
                                                  "CorvaneSvc\twarning\tSMS text alert could not be sent: Timeout[^\n]*\n"));
}

// A stop request abandons the stalled send, as it abandons a hanging lookup: the change's
// log line is still written and the service ends at once.
TEST_F(AlertsEndToEnd, StopDuringAStalledSendEndsTheServiceWithinFiveSeconds) {
    ReplaceServer({.mode = test::SmtpTestServer::Mode::StartTls, .cert = certs_.serverCert, .key = certs_.serverKey,
                   .stall = "data"});
    page_.SetScript({PageReply::Address("203.0.113.5")});
    auto service = Start(1800000ms);
    // A recorded message means the service is now waiting for the answer that never comes, which
    // is the moment the stop has to interrupt.
    ASSERT_EQ(smtp_->WaitForMessages(1, kGenerous).size(), 1u) << test::ReadFile(dataDir_ / "stderr");
    const auto stopped = std::chrono::steady_clock::now();
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(kGenerous), 0) << test::ReadFile(dataDir_ / "stderr");
    // The wait above allows a minute so that the exit code is still seen; the actual limit is
    // checked here.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{"203.0.113.5," + LookupLocalIPAddress()});
    // The text message is still to come when the stop arrives. It is given up as well, with a
    // warning of its own.
    EXPECT_EQ(Events(),
              "CorvaneSvc\twarning\tEmail alert could not be sent: The send was abandoned: a stop was requested.\n"
              "CorvaneSvc\twarning\tSMS text alert could not be sent: The send was abandoned: a stop was requested.\n");
}

// A server without STARTTLS never sees AUTH: the alerts fail with the reason logged, and the
// log line is written; the administrator's REG_DWORD lets the login go in the clear.
TEST_F(AlertsEndToEnd, LoginIsSentInClearOnlyWhenTheHiveAllowsIt) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        // The second round must not find the first one's files: an old log line would end the wait
        // at once, and old events or mails would spoil the comparisons.
        std::filesystem::remove(LogPath());
        std::filesystem::remove(dataDir_ / "events");
        std::filesystem::remove_all(dataDir_ / "smtp2");
        // Empty options mean plain mode, so the server offers no STARTTLS; the user and password
        // are still set.
        ReplaceServer({});
        {
            Hive hive(HivePath());
            // The page reports the same address in both rounds. With the stored one gone it counts
            // as a change again and raises the alerts.
            hive.DeleteValue(kSettingsKey, "PublicIPAddress");
            if (allowed) {
                // Written only in the second round, so the first one shows that a missing value
                // means the login is not allowed.
                hive.WriteValue(kSettingsKey, "SMTPAllowPlainLogin", ValueType::REG_DWORD, std::string("\x01\0\0\0", 4));
            }
        }
        page_.SetScript({PageReply::Address("203.0.113.5")});
        auto service = Start(1800000ms);
        ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 1; }, kGenerous))
            << test::ReadFile(dataDir_ / "stderr");
        Stop(*service);
        if (allowed) {
            const auto mails = smtp_->WaitForMessages(2, kGenerous);
            ASSERT_EQ(mails.size(), 2u);
            EXPECT_EQ(mails[0].login, "owner");
            // Together with the login above this shows that the password really went over an
            // unencrypted session.
            EXPECT_FALSE(mails[0].tls);
            EXPECT_EQ(Events(), "");
        } else {
            EXPECT_TRUE(smtp_->Messages().empty());
            // A refused login would also leave no messages; the count of attempts shows that AUTH
            // was not even tried.
            EXPECT_EQ(smtp_->AuthAttempts(), 0u);
            EXPECT_EQ(Events(),
                      "CorvaneSvc\twarning\tEmail alert could not be sent: The SMTP server does not offer "
                      "encryption; the password was not sent.\n"
                      "CorvaneSvc\twarning\tSMS text alert could not be sent: The SMTP server does not offer "
                      "encryption; the password was not sent.\n");
        }
    }
}

// An alert that fails before it goes out, at the first check (the service then stops, as a
// failed first check does) or at a timer's check (the service goes on): the channels after it
// still go out, the web hook to a receiver of the test's own, and the history line is written;
// the event log has the error's entry as before (the sent alerts' notes aside), and the change
// is not raised again.
struct SetupErrorCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<PageReply> script;
    int expectExit;                       // of SIGTERM's stop, or of the failed first check
    std::vector<std::string> expectRcpt;  // of the mails that went out, in order
    std::string expectEvents;             // {page} stands for the page's scheme and host
};

class AlertsEndToEndSetupError : public AlertsEndToEnd, public ::testing::WithParamInterface<SetupErrorCase> {};

TEST_P(AlertsEndToEndSetupError, AFailingAlertStopsNeitherTheOtherChannelsNorTheHistoryLine) {
    const auto& tc = GetParam();
    test::LookupPage receiver;
    receiver.SetScript({PageReply::Address("ok")});
    SetSetting("WebhookEnabled", "-1");
    SetSetting("WebhookURL", receiver.Url("/hook?ip=[[PublicIPAddress]]"));
    for (const auto& [name, value] : tc.settings) SetSetting(name, value);
    page_.SetScript(tc.script);
    auto service = Start(300ms);
    if (tc.expectExit == 0) {
        // The failing change, then ticks that see the same address and raise nothing.
        ASSERT_TRUE(WaitForRequests(tc.script.size() + 3));
        EXPECT_TRUE(service->Running());
        Stop(*service);
    } else {
        EXPECT_EQ(service->Wait(kGenerous), tc.expectExit);
    }
    EXPECT_EQ(Events(), std::regex_replace(tc.expectEvents, std::regex("\\{page\\}"), page_.Origin()));
    EXPECT_EQ(HiveText("PublicIPAddress"), "203.0.113.5");
    std::vector<std::string> rcpt;
    for (const ReceivedMail& mail : smtp_->Messages())
        rcpt.insert(rcpt.end(), mail.rcptTos.begin(), mail.rcptTos.end());
    EXPECT_EQ(rcpt, tc.expectRcpt);
    ASSERT_EQ(receiver.RequestCount(), 1u);
    EXPECT_EQ(receiver.Requests()[0].path, "/hook?ip=203.0.113.5");
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{"203.0.113.5," + LookupLocalIPAddress()});
}

const std::vector<PageReply> kFirstCheck = {PageReply::Address("203.0.113.5")};
const std::vector<PageReply> kTimerCheck = {PageReply::Status(500), PageReply::Address("203.0.113.5")};
const std::string kLookupFailedThenWorks =
    "CorvaneSvc\twarning\tPublic IPv4 address lookup failed: {page}: HTTP status 500\n"
    "CorvaneSvc\tinformation\tPublic IPv4 address lookup works again: {page} answered\n";
// Text alerts switched on with no phone number and no carrier chosen.
const std::vector<std::pair<std::string, std::string>> kNoCarrier = {{"SMSTextPhoneNumber", ""},
                                                                     {"SMSTextProvider", "-1"}};
const std::vector<std::string> kEmailRecipients = {"owner@x.test", "family@x.test"};

INSTANTIATE_TEST_SUITE_P(
    Checks, AlertsEndToEndSetupError,
    ::testing::Values(
        // The mail settings are shared: the email's error is the text alert's too.
        SetupErrorCase{"MailPortAtTheFirstCheck", {{"SMTPPort", "abc"}}, kFirstCheck, 1, {},
                       "CorvaneService\terror\t'abc' is not a valid integer value\n"
                       "CorvaneSvc\terror\tService failed on execute: 'abc' is not a valid integer value\n"},
        SetupErrorCase{"MailPortAtATimerCheck", {{"SMTPPort", "abc"}}, kTimerCheck, 0, {},
                       kLookupFailedThenWorks +
                           "CorvaneService\terror\t'abc' is not a valid integer value\n"
                           "CorvaneService\terror\t'abc' is not a valid integer value\n"},
        SetupErrorCase{"TextAlertWithoutCarrierAtTheFirstCheck", kNoCarrier, kFirstCheck, 1, kEmailRecipients,
                       "CorvaneSvc\terror\tService failed on execute: List index out of bounds (1)\n"},
        SetupErrorCase{"TextAlertWithoutCarrierAtATimerCheck", kNoCarrier, kTimerCheck, 0, kEmailRecipients,
                       kLookupFailedThenWorks + "CorvaneService\terror\tList index out of bounds (1)\n"},
        // No server: both mails fail as sends, with a warning each.
        SetupErrorCase{"BlankServerAtATimerCheck", {{"SMTPServer", ""}}, kTimerCheck, 0, {},
                       kLookupFailedThenWorks +
                           "CorvaneSvc\twarning\tEmail alert could not be sent: No SMTP server is set.\n"
                           "CorvaneSvc\twarning\tSMS text alert could not be sent: No SMTP server is set.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A helper that crashes on a mail (a test-only server name makes it abort, as a hostile reply
// could) costs those sends alone: each mail fails with one error entry naming the request, the
// web hook goes out, the history line is written and the control port answers.
TEST_F(AlertsEndToEnd, AHelperThatCrashesCostsItsMailAlone) {
    test::LookupPage receiver;
    receiver.SetScript({PageReply::Address("ok")});
    SetSetting("WebhookEnabled", "-1");
    SetSetting("WebhookURL", receiver.Url("/hook?ip=[[PublicIPAddress]]"));
    SetSetting("SMTPServer", std::string(helper::kAbortProbeHost));
    page_.SetScript({PageReply::Address("203.0.113.5")});
    test::Process::Options o = test::ConsoleServiceOptions(program_, dataDir_.path(), controlPort_, 300ms);
    o.env["CORVANE_CA_BUNDLE"] = certs_.caCert.string();
    o.env[helper::kTestProbesVariable] = "1";
    test::Process service(o);
    ASSERT_TRUE(test::WaitUntil([&] { return LoggedEntries().size() >= 1 && receiver.RequestCount() >= 1; }, kGenerous))
        << test::ReadFile(dataDir_ / "stderr");
    ControlClientOptions options;
    options.port = controlPort_;
    options.timeout = 30s;
    EXPECT_EQ(ControlClient(options).GetPublicIPv6(), "");
    EXPECT_TRUE(service.Running());
    Stop(service);

    const std::string crash =
        "The network helper failed during a mail send: it was ended by signal 6 (Aborted)";
    EXPECT_EQ(Events(), "CorvaneSvc\terror\t" + crash + "\nCorvaneSvc\twarning\tEmail alert could not be sent: " +
                            crash + "\nCorvaneSvc\terror\t" + crash +
                            "\nCorvaneSvc\twarning\tSMS text alert could not be sent: " + crash + "\n");
    EXPECT_THAT(test::ReadFile(dataDir_ / "events"), Not(HasSubstr(kPassword)));
    EXPECT_EQ(receiver.Requests()[0].path, "/hook?ip=203.0.113.5");
    EXPECT_EQ(LoggedEntries(), std::vector<std::string>{"203.0.113.5," + LookupLocalIPAddress()});
    EXPECT_TRUE(smtp_->Messages().empty());
}

}  // namespace
}  // namespace corvane
