// The email and text-message alerts sent to a real SMTP server on 127.0.0.1: what goes out,
// the order of the set-up steps as seen in the errors, and the warning for a failed send.
#include "service/alerts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include "alerts/mail_message.h"
#include "core/errors.h"
#include "service/public_ip_lookup.h"
#include "service/watch_cycle.h"
#include "support/smtp_test_server.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::SmtpTestServer;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kPassword = "Alert-Pa55word";

std::string Hex(int value, const char* format) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

class AlertsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certFolder_ = std::make_unique<test::TempDir>();
        certs_ = test::MakeTestCertificates(certFolder_->path());
    }
    static void TearDownTestSuite() { certFolder_.reset(); }

    void SetUp() override {
        eventLog_ = dir_ / "events.log";
        setenv("CORVANE_EVENT_LOG", eventLog_.c_str(), 1);
        context_.hive = std::make_unique<Hive>(dir_ / "registry.db");
        context_.regional = RegionalSettings::EnglishUnitedStates();
        // The registry keeps the recipient text as saved.
        context_.hive->WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ,
                                  StringValueData("owner@x.test, second@x.test"));
        for (const auto& [name, gateway] : std::vector<std::pair<std::string, std::string>>{
                 {"Alpha Mobile", "sms.alpha.test"}, {"Beta Wireless", "text.beta.test"}, {"Gamma", "g.test"}}) {
            context_.hive->WriteValue(kProvidersKey, name, ValueType::REG_SZ, StringValueData(gateway));
        }
        context_.providers.LoadProviderTable(*context_.hive);

        auto& s = context_.settings;
        s.Set(&TServiceSettings::EmailEnabled, true);
        s.Set(&TServiceSettings::SMSTextEnabled, true);
        s.Set(&TServiceSettings::ComputerName, std::string("HOMEPC"));
        s.Set(&TServiceSettings::PublicIPAddress, std::string("203.0.113.9"));
        s.Set(&TServiceSettings::LocalIPAddress, std::string("192.168.1.20"));
        s.Set(&TServiceSettings::EmailAddress, std::string("owner@x.test, second@x.test"));
        s.Set(&TServiceSettings::SMTPServer, std::string("127.0.0.1"));
        s.Set(&TServiceSettings::SMTPAuthenticate, true);
        s.Set(&TServiceSettings::SMTPUsername, std::string("owner"));
        s.Set(&TServiceSettings::SMTPPassword, std::string(kPassword));
        s.Set(&TServiceSettings::SMSTextPhoneNumber, std::string("5555555555"));
        s.Set(&TServiceSettings::SMSTextProvider, std::string("1"));
    }
    void TearDown() override {
        unsetenv("CORVANE_EVENT_LOG");
        unsetenv("CORVANE_CA_BUNDLE");
    }

    // Offers STARTTLS with a certificate of the test CA unless told otherwise, since a login
    // needs encryption.
    SmtpTestServer& StartServer(SmtpTestServer::Options options = {}) {
        if (options.cert.empty()) {
            options.mode = SmtpTestServer::Mode::StartTls;
            options.cert = certs_.serverCert;
            options.key = certs_.serverKey;
            setenv("CORVANE_CA_BUNDLE", certs_.caCert.c_str(), 1);
        }
        return StartServerAsGiven(std::move(options));
    }
    SmtpTestServer& StartServerAsGiven(SmtpTestServer::Options options) {
        if (!options.user) {
            options.user = "owner";
            options.password = kPassword;
        }
        server_ = std::make_unique<SmtpTestServer>(dir_ / "smtp", options);
        context_.settings.Set(&TServiceSettings::SMTPPort, std::to_string(server_->port()));
        return *server_;
    }

    std::string EventLog() const { return test::ReadFile(eventLog_); }
    std::string Email() const { return context_.settings.Get(&TServiceSettings::EmailAddress); }

    static inline std::unique_ptr<test::TempDir> certFolder_;
    static inline test::TestCertificates certs_;
    test::TempDir dir_;
    std::filesystem::path eventLog_;
    ServiceContext context_;
    std::unique_ptr<SmtpTestServer> server_;
};

// ---- the email alert ------------------------------------------------------------------------

struct EmailRecipientsCase {
    const char* name;
    std::string emailAddress;
    std::string expectSender;
    std::vector<std::string> expectRcpt;
    std::string expectStored;
};

class EmailAlertRecipientsTest : public AlertsTest, public ::testing::WithParamInterface<EmailRecipientsCase> {};

TEST_P(EmailAlertRecipientsTest, SendsToEveryAddressFromTheFirst) {
    const auto& tc = GetParam();
    auto& server = StartServer();
    context_.settings.Set(&TServiceSettings::EmailAddress, tc.emailAddress);
    SendEmailAlert(context_);
    const auto mails = server.WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, tc.expectSender);
    EXPECT_EQ(mails[0].rcptTos, tc.expectRcpt);
    EXPECT_EQ(mails[0].login, "owner");
    const auto fields = mails[0].HeaderFields();
    EXPECT_EQ(fields.at("From"), tc.expectSender) << "bare, no display name";
    EXPECT_EQ(fields.at("Subject"), "Corvane Alert");
    // Cleaned in the record only; the registry keeps what was saved.
    EXPECT_EQ(Email(), tc.expectStored);
    EXPECT_EQ(StringFromValueData(context_.hive->ReadValue(kSettingsKey, "EmailAddress")->data),
              "owner@x.test, second@x.test");
    EXPECT_EQ(EventLog(), "CorvaneSvc\tinformation\tEmail alert sent\n") << "each outcome is told";
}

INSTANTIATE_TEST_SUITE_P(
    Recipients, EmailAlertRecipientsTest,
    ::testing::Values(
        EmailRecipientsCase{"BlankAfterEachComma", "owner@x.test, second@x.test, third@x.test", "owner@x.test",
                            {"owner@x.test", "second@x.test", "third@x.test"},
                            "owner@x.test,second@x.test,third@x.test"},
        EmailRecipientsCase{"SingleRecipientIsAlsoTheSender", "owner@x.test", "owner@x.test", {"owner@x.test"},
                            "owner@x.test"},
        EmailRecipientsCase{"TrailingComma", " owner@x.test , ", "owner@x.test", {"owner@x.test"}, "owner@x.test,"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertsTest, EmailAlertBodyHasTheDateLineRuleAndFactsJoinedByCrLf) {
    auto& server = StartServer();
    SendEmailAlert(context_);
    const auto mails = server.WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string body = mails[0].DecodedBody();
    const std::regex expected(
        R"(Date: \d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d\d:\d\d (AM|PM)\r\n={35}\r\n)"
        R"(Computer Name: HOMEPC\r\nPublic IP Address: 203\.0\.113\.9\r\nLocal IP Address: 192\.168\.1\.20)");
    EXPECT_TRUE(std::regex_match(body, expected)) << body;
}

TEST_F(AlertsTest, WatchedIPv6AddsOneLineToBothBodiesOnlyWhileTheWatchIsOn) {
    auto& server = StartServer();
    context_.settings.Set(&TServiceSettings::PublicIPv6Address, std::string("2001:db8::9"));
    for (bool watch : {true, false}) {
        context_.settings.Set(&TServiceSettings::WatchPublicIPv6, watch);
        SendEmailAlert(context_);
        SendSMSTextAlert(context_);
    }
    const auto mails = server.WaitForMessages(4);
    ASSERT_EQ(mails.size(), 4u);
    const std::string facts = "Computer Name: HOMEPC\nPublic IP Address: 203.0.113.9\n";
    const std::string ipv6 = "Public IPv6 Address: 2001:db8::9\n";
    const std::string local = "Local IP Address: 192.168.1.20";
    auto crlf = [](std::string text) { return std::regex_replace(text, std::regex("\n"), "\r\n"); };
    EXPECT_THAT(mails[0].DecodedBody(), ::testing::EndsWith("=\r\n" + crlf(facts + ipv6 + local)));
    EXPECT_EQ(mails[1].DecodedBody(), facts + ipv6 + local);
    EXPECT_THAT(mails[2].DecodedBody(), ::testing::EndsWith("=\r\n" + crlf(facts + local)));
    EXPECT_EQ(mails[3].DecodedBody(), facts + local);
}

// ---- the SMS alert --------------------------------------------------------------------------

TEST_F(AlertsTest, SmsAlertGoesToTheGatewayOfTheChosenProvider) {
    auto& server = StartServer();
    SendSMSTextAlert(context_);
    const auto mails = server.WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, "owner@x.test");
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"5555555555@text.beta.test"});
    const auto fields = mails[0].HeaderFields();
    EXPECT_EQ(fields.at("From"), "Corvane <owner@x.test>");
    EXPECT_EQ(fields.at("To"), "5555555555@text.beta.test");
    EXPECT_EQ(fields.at("Subject"), "Corvane Alert");
    EXPECT_EQ(mails[0].DecodedBody(),
              "Computer Name: HOMEPC\nPublic IP Address: 203.0.113.9\nLocal IP Address: 192.168.1.20");
    EXPECT_EQ(Email(), "owner@x.test,second@x.test");
}

TEST_F(AlertsTest, SslSwitchUsesImplicitTlsWithVerifiedCertificate) {
    setenv("CORVANE_CA_BUNDLE", certs_.caCert.c_str(), 1);
    auto& server = StartServer(
        {.mode = SmtpTestServer::Mode::ImplicitTls, .cert = certs_.serverCert, .key = certs_.serverKey});
    context_.settings.Set(&TServiceSettings::SMTPUseSSL, true);
    SendEmailAlert(context_);
    SendSMSTextAlert(context_);
    const auto mails = server.WaitForMessages(2);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_TRUE(mails[0].tls);
    EXPECT_TRUE(mails[1].tls);
    EXPECT_EQ(EventLog(), std::string("CorvaneSvc\tinformation\tEmail alert sent\n") + "CorvaneSvc\tinformation\tSMS text alert sent\n");
}

// ---- the integer reading rule and the login -------------------------------------------------

TEST_F(AlertsTest, PortTextsReadByTheIntegerRule) {
    auto& server = StartServer();
    const int port = server.port();
    const std::vector<std::string> texts = {Hex(port, "0x%X"), Hex(port, "$%x"), Hex(port, "x%x"),
                                            "  " + std::to_string(port), "+" + std::to_string(port)};
    for (const auto& text : texts) {
        context_.settings.Set(&TServiceSettings::SMTPPort, text);
        EXPECT_NO_THROW(SendEmailAlert(context_)) << text;
    }
    EXPECT_EQ(server.WaitForMessages(texts.size()).size(), texts.size());
    EXPECT_EQ(EventLog().find("warning"), std::string::npos) << EventLog();
}

struct LoginCase {
    const char* name;
    bool authenticate;
    std::string user;
    std::string password;
    std::optional<std::string> expectLogin;
};

class AlertLoginTest : public AlertsTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(AlertLoginTest, LogsInOnlyWhenSwitchedOnWithBothParts) {
    const auto& tc = GetParam();
    auto& server = StartServer();
    context_.settings.Set(&TServiceSettings::SMTPAuthenticate, tc.authenticate);
    context_.settings.Set(&TServiceSettings::SMTPUsername, tc.user);
    context_.settings.Set(&TServiceSettings::SMTPPassword, tc.password);
    SendEmailAlert(context_);
    const auto mails = server.WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].login, tc.expectLogin);
}

INSTANTIATE_TEST_SUITE_P(Logins, AlertLoginTest,
                         ::testing::Values(LoginCase{"Both", true, "owner", kPassword, "owner"},
                                           LoginCase{"EmptyPassword", true, "owner", "", std::nullopt},
                                           LoginCase{"EmptyUser", true, "", kPassword, std::nullopt},
                                           LoginCase{"SwitchOff", false, "owner", kPassword, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a login never goes out in clear ----------------------------------------------------------

struct PlainLoginCase {
    const char* name;
    std::optional<RegistryValue> hiveValue;  // in SOFTWARE\Corvane
    bool expectSent;
};

class AlertPlainLoginTest : public AlertsTest, public ::testing::WithParamInterface<PlainLoginCase> {};

TEST_P(AlertPlainLoginTest, ServerWithoutStartTlsGetsNoLoginUnlessTheHiveAllowsIt) {
    const auto& tc = GetParam();
    if (tc.hiveValue) context_.hive->WriteValue(kSettingsKey, tc.hiveValue->name, tc.hiveValue->type, tc.hiveValue->data);
    auto& server = StartServerAsGiven({});
    EXPECT_NO_THROW(SendEmailAlert(context_));
    EXPECT_NO_THROW(SendSMSTextAlert(context_));
    if (tc.expectSent) {
        const auto mails = server.WaitForMessages(2);
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_EQ(mails[0].login, "owner");
        EXPECT_EQ(EventLog(), std::string("CorvaneSvc\tinformation\tEmail alert sent\n") + "CorvaneSvc\tinformation\tSMS text alert sent\n");
    } else {
        EXPECT_TRUE(server.Messages().empty());
        EXPECT_EQ(server.AuthAttempts(), 0u);
        EXPECT_EQ(EventLog(),
                  "CorvaneSvc\twarning\tEmail alert could not be sent: The SMTP server does not offer encryption; "
                  "the password was not sent.\n"
                  "CorvaneSvc\twarning\tSMS text alert could not be sent: The SMTP server does not offer encryption; "
                  "the password was not sent.\n");
    }
}


INSTANTIATE_TEST_SUITE_P(
    HiveValues, AlertPlainLoginTest,
    ::testing::Values(
        PlainLoginCase{"NoValue", std::nullopt, false},
        PlainLoginCase{"DwordOne", RegistryValue{"SMTPAllowPlainLogin", ValueType::REG_DWORD, DwordValueData(1)}, true},
        PlainLoginCase{"NameInOtherCase", RegistryValue{"smtpallowplainlogin", ValueType::REG_DWORD, DwordValueData(1)}, true},
        PlainLoginCase{"DwordZero", RegistryValue{"SMTPAllowPlainLogin", ValueType::REG_DWORD, DwordValueData(0)}, false},
        PlainLoginCase{"DwordTwo", RegistryValue{"SMTPAllowPlainLogin", ValueType::REG_DWORD, DwordValueData(2)}, false},
        PlainLoginCase{"TextOne", RegistryValue{"SMTPAllowPlainLogin", ValueType::REG_SZ, StringValueData("1")}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failed sends: one warning, no error ----------------------------------------------------

TEST_F(AlertsTest, StopRequestedAbandonsTheSendsWithAWarningEach) {
    auto& server = StartServer();
    context_.stopping.request_stop();
    EXPECT_NO_THROW(SendEmailAlert(context_));
    EXPECT_NO_THROW(SendSMSTextAlert(context_));
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_EQ(EventLog(),
              "CorvaneSvc\twarning\tEmail alert could not be sent: The send was abandoned: a stop was requested.\n"
              "CorvaneSvc\twarning\tSMS text alert could not be sent: The send was abandoned: a stop was requested.\n");
}

TEST_F(AlertsTest, WrongPasswordLosesBothAlertsWithOneWarningEachAndNoSecret) {
    auto& server = StartServer();
    context_.settings.Set(&TServiceSettings::SMTPPassword, std::string("Wrong-Pa55word"));
    EXPECT_NO_THROW(SendEmailAlert(context_));
    EXPECT_NO_THROW(SendSMSTextAlert(context_));
    EXPECT_TRUE(server.Messages().empty());
    const std::string log = EventLog();
    const std::regex lines("CorvaneSvc\twarning\tEmail alert could not be sent: [^\n]*535[^\n]*\n"
                           "CorvaneSvc\twarning\tSMS text alert could not be sent: [^\n]*535[^\n]*\n");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
    EXPECT_THAT(log, Not(HasSubstr("Wrong-Pa55word")));
    EXPECT_THAT(log, Not(HasSubstr(mail::Base64("Wrong-Pa55word"))));
}

TEST_F(AlertsTest, UnreachableServerAndEmptyGatewayAreFailedSendsNotErrors) {
    context_.settings.Set(&TServiceSettings::SMTPPort, std::to_string(test::FreeLoopbackPort()));
    EXPECT_NO_THROW(SendEmailAlert(context_));
    // A provider whose gateway field is empty gives "<number@>", which no server takes.
    context_.hive->WriteValue(kProvidersKey, "Empty Gateway", ValueType::REG_SZ, StringValueData(""));
    context_.providers.LoadProviderTable(*context_.hive);
    auto& server = StartServer();
    context_.settings.Set(&TServiceSettings::SMSTextProvider, std::string("3"));
    EXPECT_NO_THROW(SendSMSTextAlert(context_));
    EXPECT_TRUE(server.Messages().empty());
    const std::string log = EventLog();
    EXPECT_THAT(log, HasSubstr("CorvaneSvc\twarning\tEmail alert could not be sent: Couldn't connect"));
    EXPECT_THAT(log, HasSubstr("CorvaneSvc\twarning\tSMS text alert could not be sent: "));
}

// ---- errors: the alert ends at once and nothing is sent -------------------------------------

enum class Which { Email, Sms };

struct ErrorCase {
    const char* name;
    Which alert;
    std::vector<std::pair<std::string TServiceSettings::*, std::string>> changes;
    bool emptyProviderTable;
    std::optional<std::string> extraProvider;  // added as position 3, gateway "odd.test"
    bool isConvertError;  // else ListIndexError
    std::string message;
    std::string expectStoredEmail;  // shows whether the cleaning step was reached
};

class AlertErrorTest : public AlertsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(AlertErrorTest, RaisesTheProductTextAndSendsNothing) {
    const auto& tc = GetParam();
    auto& server = StartServer();
    for (const auto& [field, value] : tc.changes) context_.settings.Set(field, value);
    if (tc.emptyProviderTable) {
        Hive empty(dir_ / "empty.db");
        context_.providers.LoadProviderTable(empty);
    }
    if (tc.extraProvider) {
        context_.hive->WriteValue(kProvidersKey, *tc.extraProvider, ValueType::REG_SZ, StringValueData("odd.test"));
        context_.providers.LoadProviderTable(*context_.hive);
    }
    try {
        tc.alert == Which::Email ? SendEmailAlert(context_) : SendSMSTextAlert(context_);
        FAIL() << "no error raised";
    } catch (const ConvertError& e) {
        EXPECT_TRUE(tc.isConvertError) << e.what();
        EXPECT_STREQ(e.what(), tc.message.c_str());
    } catch (const ListIndexError& e) {
        EXPECT_FALSE(tc.isConvertError) << e.what();
        EXPECT_STREQ(e.what(), tc.message.c_str());
    }
    EXPECT_TRUE(server.Messages().empty());
    EXPECT_EQ(Email(), tc.expectStoredEmail);
    EXPECT_EQ(EventLog(), "") << "errors go to the caller, not to a warning";
}

using F = TServiceSettings;
const std::string kSpaced = "owner@x.test, second@x.test";
const std::string kCleaned = "owner@x.test,second@x.test";

INSTANTIATE_TEST_SUITE_P(
    Errors, AlertErrorTest,
    ::testing::Values(
        ErrorCase{"EmailPortTrailingSpace", Which::Email, {{&F::SMTPPort, "25 "}}, false, std::nullopt, true,
                  "'25 ' is not a valid integer value", kSpaced},
        ErrorCase{"EmailPortEmpty", Which::Email, {{&F::SMTPPort, ""}}, false, std::nullopt, true, "'' is not a valid integer value",
                  kSpaced},
        ErrorCase{"EmailPortBeforeRecipients", Which::Email, {{&F::SMTPPort, "abc"}, {&F::EmailAddress, "  "}},
                  false, std::nullopt, true, "'abc' is not a valid integer value", "  "},
        ErrorCase{"EmailNoRecipient", Which::Email, {{&F::EmailAddress, ""}}, false, std::nullopt, false,
                  "List index out of bounds (0)", ""},
        ErrorCase{"EmailOnlySpaces", Which::Email, {{&F::EmailAddress, "   "}}, false, std::nullopt, false,
                  "List index out of bounds (0)", ""},
        ErrorCase{"SmsPortTrailingSpace", Which::Sms, {{&F::SMTPPort, "25 "}}, false, std::nullopt, true,
                  "'25 ' is not a valid integer value", kSpaced},
        ErrorCase{"SmsProviderNotChosen", Which::Sms, {{&F::SMSTextProvider, "-1"}}, false, std::nullopt, false,
                  "List index out of bounds (1)", kSpaced},
        ErrorCase{"SmsProviderNotANumber", Which::Sms, {{&F::SMSTextProvider, "Beta"}}, false, std::nullopt, true,
                  "'Beta' is not a valid integer value", kSpaced},
        ErrorCase{"SmsProviderPastTheEnd", Which::Sms, {{&F::SMSTextProvider, "3"}}, false, std::nullopt, false,
                  "List index out of bounds (4)", kSpaced},
        ErrorCase{"SmsEmptyProviderTable", Which::Sms, {{&F::SMSTextProvider, "0"}}, true, std::nullopt, false,
                  "List index out of bounds (1)", kSpaced},
        // A quote opening a carrier name hides the "|" from the field splitting.
        ErrorCase{"ProviderLineWithoutBar", Which::Sms, {{&F::SMSTextProvider, "3"}}, false, "\"Odd Carrier", false,
                  "List index out of bounds (1)", kSpaced},
        ErrorCase{"SmsProviderBeforeRecipients", Which::Sms, {{&F::SMSTextProvider, "-1"}, {&F::EmailAddress, " "}},
                  false, std::nullopt, false, "List index out of bounds (1)", " "},
        ErrorCase{"SmsNoRecipient", Which::Sms, {{&F::EmailAddress, " "}}, false, std::nullopt, false,
                  "List index out of bounds (0)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// The channels' names are the marks a pending change keeps across a crash and the labels of the
// metrics, so their order and names must hold; every row a channel reads is a row of the table.
TEST(ServiceAlertChannels, GoInTheirOrderReadRowsOfTheTableAndShowTheirLabelsFromTheStart) {
    test::TempDir dir;
    ServiceContext context;
    context.hive = std::make_unique<Hive>(dir / "registry.db");
    context.protector = std::make_unique<DataProtector>(MachineKeyPathFor(dir / "registry.db"));
    PublicIPLookup lookup;
    const WatchCycleSteps steps = DefaultWatchCycleSteps(context, lookup);
    std::vector<std::string> names;
    for (const auto& channel : steps.channels) {
        names.emplace_back(channel->Name());
        for (std::string_view row : channel->Rows())
            EXPECT_NE(FindSetting(row), nullptr) << channel->Name() << " " << row;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"email", "sms", "webhook", "push"}));
    std::vector<std::string> labels;
    for (const auto& [label, counts] : context.metrics.Read().alerts) {
        labels.push_back(label);
        EXPECT_EQ(counts, (std::array<unsigned long long, 2>{0, 0})) << label;
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"email", "sms", "webhook"}));
}

}  // namespace
}  // namespace corvane
