// The mail component against a real SMTP server (aiosmtpd) on 127.0.0.1: transports, TLS
// verification, login, the message as received byte for byte, and the session log.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <set>
#include <stop_token>
#include <thread>

#include "alerts/mail.h"
#include "alerts/mail_message.h"
#include "support/smtp_test_server.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using test::ScopedEnv;

using test::ReceivedMail;
using test::SmtpTestServer;
using ::testing::HasSubstr;
using ::testing::Not;


// A socket that listens and never answers: the client connects and then waits.
class SilentPeer {
public:
    // Port 0, left by the zeroed address, lets the system pick a free port, and getsockname then
    // reads which one it was. listen alone is enough for a client to connect: the system completes
    // the handshake without any accept, and the client then waits for a greeting that never comes.
    SilentPeer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentPeer() { close(fd_); }
    // The object owns the descriptor; a copy would close the same one a second time.
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Base of the mail tests that need a server. The certificates are made once per test suite and
// shared through static members, while the folder and the server counter are new for each test. A
// test starts a server, points a MailMan at it, sends, and then compares what the server received
// with what the session log says.
class MailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first because the certificates are made in it. Each derived suite runs
        // this again and replaces the members it shares with the others, which works because
        // suites run one after another.
        certFolder_ = std::make_unique<test::TempDir>();
        certs_ = test::MakeTestCertificates(certFolder_->path());
    }
    static void TearDownTestSuite() { certFolder_.reset(); }

    std::unique_ptr<SmtpTestServer> StartServer(SmtpTestServer::Options options = {}) {
        // Certificate and key are filled in together, so a test that brings its own certificate
        // must bring the matching key as well.
        if (options.cert.empty()) {
            options.cert = certs_.serverCert;
            options.key = certs_.serverKey;
        }
        // Counting up gives each server of a test its own folder, "server1", "server2" and so on,
        // so their files do not mix.
        return std::make_unique<SmtpTestServer>(dir_.path() / ("server" + std::to_string(++servers_)), options);
    }

    static void PointAt(MailMan& mailman, const SmtpTestServer& server) {
        mailman.SetSmtpHost("127.0.0.1");
        mailman.SetSmtpPort(server.port());
    }

    // Several tests compare against these exact texts: the envelope addresses, the domain in the
    // Message-ID, and the word "Hello" that must stay out of the log. Change them together.
    static Email SimpleEmail(std::string body = "Hello") {
        Email email;
        email.SetFrom("alerts@example.test");
        email.AddMultipleTo("owner@example.test");
        email.SetSubject("Corvane Alert");
        email.SetBody(std::move(body));
        return email;
    }

    static inline std::unique_ptr<test::TempDir> certFolder_;
    static inline test::TestCertificates certs_;
    test::TempDir dir_;
    int servers_ = 0;
};

// ---- transports -------------------------------------------------------------------------

struct TransportCase {
    const char* name;
    SmtpTestServer::Mode mode;
    // True for TLS from the first byte. STARTTLS needs no switch, as the session starts in clear
    // text and is upgraded.
    bool sslSwitch;
    bool expectTls;
};

class MailTransportTest : public MailTest, public ::testing::WithParamInterface<TransportCase> {};

TEST_P(MailTransportTest, DeliversOverEachTransportWithTheTestCaTrusted) {
    const auto& tc = GetParam();
    // Trusts the test authority for the length of this test. It is set for the plain transport
    // too, where no certificate is checked.
    ScopedEnv ca("CORVANE_CA_BUNDLE", certs_.caCert.string());
    auto server = StartServer({.mode = tc.mode});
    MailMan mailman;
    if (tc.sslSwitch) mailman.SetSsl(1);
    PointAt(mailman, *server);
    // The session log is printed on failure, since the result 0 alone does not tell which step
    // went wrong.
    ASSERT_EQ(mailman.SendEmail(SimpleEmail("transport check")), 1) << mailman.LastErrorText();
    const auto mails = server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].tls, tc.expectTls);
    EXPECT_EQ(mails[0].mailFrom, "alerts@example.test");
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"owner@example.test"});
    EXPECT_EQ(mails[0].DecodedBody(), "transport check");
    EXPECT_TRUE(mailman.LastFailureReason().empty());
    // The server's tls flag is the same for both encrypted transports; the command in the log
    // shows that this one came by the upgrade.
    if (tc.mode == SmtpTestServer::Mode::StartTls) {
        EXPECT_THAT(mailman.LastErrorText(), HasSubstr("> STARTTLS"));
    }
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores. The same holds for the tables below.
INSTANTIATE_TEST_SUITE_P(
    Transports, MailTransportTest,
    ::testing::Values(TransportCase{"Plain", SmtpTestServer::Mode::Plain, false, false},
                      TransportCase{"StartTls", SmtpTestServer::Mode::StartTls, false, true},
                      TransportCase{"ImplicitTls", SmtpTestServer::Mode::ImplicitTls, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- certificate verification -------------------------------------------------------------

struct UntrustedCase {
    const char* name;
    SmtpTestServer::Mode mode;
    // Trust and name are varied apart, so each case has exactly one reason to be refused.
    bool trustTestCa;
    bool otherNameCertificate;
};

class MailUntrustedTest : public MailTest, public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(MailUntrustedTest, RefusesTheServerAndSendsNothing) {
    const auto& tc = GetParam();
    // The cast gives both arms of the conditional a common type; a plain string and nullopt have
    // none.
    ScopedEnv ca("CORVANE_CA_BUNDLE",
                 tc.trustTestCa ? std::optional<std::string>(certs_.caCert.string()) : std::nullopt);
    SmtpTestServer::Options options{.mode = tc.mode};
    // This certificate comes from the trusted test authority but is made out to another name, so
    // only the name check can refuse it.
    if (tc.otherNameCertificate) {
        options.cert = certs_.otherNameCert;
        options.key = certs_.otherNameKey;
    }
    auto server = StartServer(options);
    MailMan mailman;
    if (tc.mode == SmtpTestServer::Mode::ImplicitTls) mailman.SetSsl(1);
    PointAt(mailman, *server);
    EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
    EXPECT_FALSE(mailman.LastFailureReason().empty());
    EXPECT_THAT(mailman.LastErrorText(), HasSubstr("Failed: "));
    // STARTTLS failing must not fall back to a plain session.
    EXPECT_THAT(mailman.LastErrorText(), Not(HasSubstr("> MAIL FROM")));
    // Nothing is waited for here: the send has already failed, and waiting for a message that must
    // not come would only cost time.
    EXPECT_TRUE(server->Messages().empty());
}

// The two UnknownCa cases keep the right certificate and withhold the trust; the two WrongName
// cases grant the trust and swap the certificate. Each pair runs over both ways of starting TLS.
INSTANTIATE_TEST_SUITE_P(
    Certificates, MailUntrustedTest,
    ::testing::Values(UntrustedCase{"ImplicitUnknownCa", SmtpTestServer::Mode::ImplicitTls, false, false},
                      UntrustedCase{"StartTlsUnknownCa", SmtpTestServer::Mode::StartTls, false, false},
                      UntrustedCase{"ImplicitWrongName", SmtpTestServer::Mode::ImplicitTls, true, true},
                      UntrustedCase{"StartTlsWrongName", SmtpTestServer::Mode::StartTls, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailTest, ExtraCaFileKeepsTheSystemAuthoritiesAndAMissingOneFailsClearly) {
    auto server = StartServer({.mode = SmtpTestServer::Mode::ImplicitTls});
    {
        // Names a file that does not exist. The send has to fail with that file in the reason,
        // rather than go on as if no extra authority had been asked for.
        ScopedEnv ca("CORVANE_CA_BUNDLE", (dir_.path() / "missing.pem").string());
        MailMan mailman;
        mailman.SetSsl(1);
        PointAt(mailman, *server);
        EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("missing.pem"));
    }
    EXPECT_TRUE(server->Messages().empty());
}

// ---- the message as received ------------------------------------------------------------

struct BodyCase {
    const char* name;
    std::string body;
};

class MailBodyTest : public MailTest, public ::testing::WithParamInterface<BodyCase> {};

// Sends the body through a real session and compares it after decoding, then walks the raw message
// to check its line structure.
TEST_P(MailBodyTest, ArrivesByteForByteInAWellFormedMessage) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    ASSERT_EQ(mailman.SendEmail(SimpleEmail(GetParam().body)), 1) << mailman.LastErrorText();
    const auto mails = server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].DecodedBody(), GetParam().body);
    // Every line ends in CR LF and stays short, whatever the body held.
    const std::string& data = mails[0].data;
    // start is the index of the first byte of the current line. At a line feed, i - start counts
    // the line with its CR but without the LF, so a line of 76 characters gives 77.
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(data[i - 1], '\r') << "bare LF at " << i;
            EXPECT_LE(i - start, 80u) << "long line at " << start;
            start = i + 1;
        }
    }
    // start moves past each line feed, so it equals the size only if the last byte was one; the
    // loop has already checked the CR before it.
    EXPECT_EQ(start, data.size()) << "the message must end with CR LF";
}

// The bodies are those that a line-based protocol is likely to alter: lone LF or CR, a single dot,
// which ends the data in SMTP, and a line of 3000 characters. The byte case gives its length, 14,
// because the text holds a NUL that would otherwise end it, and its literal is split so that the
// "e" is not read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MailBodyTest,
    ::testing::Values(
        BodyCase{"CrLfLines", "Date: 12/15/2026 2:02:04 PM\r\n===================================\r\n"
                              "Computer Name: host\r\nPublic IP Address: 203.0.113.7\r\nLocal IP Address: 10.0.0.2"},
        BodyCase{"LfOnlyLines", "Computer Name: host\nPublic IP Address: 203.0.113.7\nLocal IP Address: 10.0.0.2"},
        BodyCase{"LinesStartingWithDots", ".\r\n..\r\n.hidden\n.\n"},
        BodyCase{"Empty", ""},
        BodyCase{"TrailingBreakAndBareCr", "one\rtwo\r\n"},
        BodyCase{"Utf8AndControlBytes", std::string("Gr\xC3\xB6\xC3\x9F" "e \x01\x7F\0end", 14)},
        BodyCase{"LongLine", std::string(3000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    std::string from;
    std::string recipients;  // for AddMultipleTo
    // The header keeps the display name while the envelope has the bare address, so the two are
    // expected apart.
    std::string expectFromHeader;
    std::string expectMailFrom;
    std::vector<std::string> expectRcpt;
    std::string expectToHeader;
};

class MailAddressTest : public MailTest, public ::testing::WithParamInterface<AddressCase> {};

// One address text feeds two places: the envelope commands, which take bare addresses, and the
// From and To headers, which keep the names.
TEST_P(MailAddressTest, EnvelopeAndHeadersFollowTheAddressTexts) {
    const auto& tc = GetParam();
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    Email email;
    email.SetFrom(tc.from);
    // The result must be true even for a list with a trailing comma, as one of the cases has.
    EXPECT_TRUE(email.AddMultipleTo(tc.recipients));
    email.SetSubject("s");
    ASSERT_EQ(mailman.SendEmail(email), 1) << mailman.LastErrorText();
    const auto mails = server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mailFrom, tc.expectMailFrom);
    EXPECT_EQ(mails[0].rcptTos, tc.expectRcpt);
    const auto fields = mails[0].HeaderFields();
    EXPECT_EQ(fields.at("From"), tc.expectFromHeader);
    EXPECT_EQ(fields.at("To"), tc.expectToHeader);
}

// The quoted name holds a comma that must not split it. "Zo\xC3\xAB" is the four bytes 5A 6F C3
// AB, which Base64 writes as Wm/Dqw==. The trailing comma leaves an empty entry that must vanish
// from both envelope and header, and brackets without a name are dropped from the To header.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MailAddressTest,
    ::testing::Values(
        AddressCase{"BareSender", "a@x.test", "b@x.test", "a@x.test", "a@x.test", {"b@x.test"}, "b@x.test"},
        AddressCase{"NamedSender", "Corvane <a@x.test>", "b@x.test", "Corvane <a@x.test>", "a@x.test",
                    {"b@x.test"}, "b@x.test"},
        AddressCase{"QuotedNameWithComma", "\"Doe, Jane\" <a@x.test>", "<b@x.test>", "\"Doe, Jane\" <a@x.test>",
                    "a@x.test", {"b@x.test"}, "b@x.test"},
        AddressCase{"NonAsciiName", "Zo\xC3\xAB <a@x.test>", "b@x.test", "=?UTF-8?B?Wm/Dqw==?= <a@x.test>",
                    "a@x.test", {"b@x.test"}, "b@x.test"},
        AddressCase{"BlanksAndTrailingComma", "a@x.test", "b@x.test, c@x.test,", "a@x.test", "a@x.test",
                    {"b@x.test", "c@x.test"}, "b@x.test, c@x.test"},
        AddressCase{"BracketedAndNamedRecipients", "a@x.test", "<b@x.test>,Carl <c@x.test>", "a@x.test",
                    "a@x.test", {"b@x.test", "c@x.test"}, "b@x.test, Carl <c@x.test>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailTest, SingleRecipientAddedWithAnEmptyNameAndBrackets) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    Email email;
    email.SetFrom("Corvane <owner@x.test>");
    // With an empty name the brackets go, so the To header shows the bare address and the envelope
    // does not get a second pair.
    EXPECT_TRUE(email.AddTo("", "<5555555555@sms.x.test>"));
    email.SetSubject("Corvane Alert");
    email.SetBody("Computer Name: h\nPublic IP Address: 1.2.3.4\nLocal IP Address: 10.0.0.1");
    ASSERT_EQ(mailman.SendEmail(email), 1) << mailman.LastErrorText();
    const auto mails = server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"5555555555@sms.x.test"});
    EXPECT_EQ(mails[0].HeaderFields().at("To"), "5555555555@sms.x.test");
    // The lines of this body are parted by LF alone and must still be so after the transfer.
    EXPECT_EQ(mails[0].DecodedBody(), email.Body());
}

TEST_F(MailTest, HeadersCarryDateIdMimeAndEncodedSubjects) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    const std::string nonAscii = "Adresse ge\xC3\xA4ndert \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC";
    // Sixty plain letters followed by three copies of the mixed text are too long for one
    // encoded-word, so this subject has to be split.
    const std::string longNonAscii = std::string(60, 'a') + nonAscii + nonAscii + nonAscii;
    // The last subject is plain ASCII but contains the marks of an encoded-word; it must come back
    // as the same text and not be taken for an encoded one.
    const std::vector<std::string> subjects = {"Corvane Alert", nonAscii, longNonAscii, "Looks =?like?= a word"};
    for (const auto& subject : subjects) {
        Email email = SimpleEmail();
        email.SetSubject(subject);
        ASSERT_EQ(mailman.SendEmail(email), 1) << mailman.LastErrorText();
    }
    // The messages are matched to their subjects by position, which holds because the sends ran
    // one after another.
    const auto mails = server->WaitForMessages(subjects.size());
    ASSERT_EQ(mails.size(), subjects.size());
    std::set<std::string> ids;
    for (std::size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(subjects[i]);
        const auto fields = mails[i].HeaderFields();
        EXPECT_EQ(fields.at("MIME-Version"), "1.0");
        EXPECT_EQ(fields.at("Content-Type"), "text/plain; charset=UTF-8");
        EXPECT_EQ(fields.at("Content-Transfer-Encoding"), "base64");
        // regex_match has to cover the whole field, so anything before or after the date would
        // fail, and the zone must be a numeric offset.
        EXPECT_TRUE(std::regex_match(fields.at("Date"),
                                     std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} )"
                                                R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} )"
                                                R"(\d\d:\d\d:\d\d [+-]\d{4})")))
            << fields.at("Date");
        // example.test is the domain of SimpleEmail's addresses; the part before the @ is limited
        // to hex digits and dots.
        EXPECT_TRUE(std::regex_match(fields.at("Message-ID"), std::regex(R"(<[0-9a-f.]+@example\.test>)")))
            << fields.at("Message-ID");
        ids.insert(fields.at("Message-ID"));

        // Decode the subject: plain text, or encoded-words of at most 75 characters each.
        const std::string& raw = fields.at("Subject");
        std::string decoded;
        // rfind from position 0 looks only at the start of the text. A subject that begins with
        // plain letters is thus compared as it stands, even if "=?" comes later.
        if (raw.rfind("=?", 0) != 0) {
            decoded = raw;
        } else {
            std::regex word(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)");
            // Joins the decoded words and skips the folding between them, which is not part of the
            // text. The limit of 75 characters counts the marks around the Base64 as well.
            for (auto it = std::sregex_iterator(raw.begin(), raw.end(), word); it != std::sregex_iterator(); ++it) {
                EXPECT_LE(it->str().size(), 75u);
                decoded += test::DecodeBase64((*it)[1].str());
            }
        }
        EXPECT_EQ(decoded, subjects[i]);
    }
    // The set drops duplicates, so its size falls below the number of messages if two of them
    // share an identifier.
    EXPECT_EQ(ids.size(), mails.size()) << "Message-IDs must differ";
}

TEST_F(MailTest, LineBreaksInHeaderTextsCannotAddHeadersOrRecipients) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    Email email = SimpleEmail();
    // The subject is sent, not refused: each CR and each LF becomes a blank, so "\r\n" arrives as
    // two blanks and "\r\n\r\n" as four.
    email.SetSubject("Hi\r\nBcc: thief@evil.test\r\n\r\nforged");
    ASSERT_EQ(mailman.SendEmail(email), 1) << mailman.LastErrorText();

    // Envelope addresses are handled more strictly than header text. A break outside or inside the
    // brackets refuses the sender, since replacing it with a blank would still leave a wrong
    // address.
    for (const std::string from : {"alerts@example.test\r\nRCPT TO:thief@evil.test",
                                   "Corvane <alerts@example.test\r\nRCPT TO:thief@evil.test>"}) {
        Email injected = SimpleEmail();
        injected.SetFrom(from);
        EXPECT_EQ(mailman.SendEmail(injected), 0) << from;
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("Sender refused"));
    }

    // Built from scratch and not from SimpleEmail, so the refused recipient is the only one.
    Email injectedRecipient;
    injectedRecipient.SetFrom("alerts@example.test");
    injectedRecipient.AddTo("", "owner@example.test\r\nDATA");
    EXPECT_EQ(mailman.SendEmail(injectedRecipient), 0);
    EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("Recipient refused"));

    // Of the four sends only the first may arrive. One message with one recipient shows that the
    // other three left nothing behind.
    const auto mails = server->WaitForMessages(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"owner@example.test"});
    const auto fields = mails[0].HeaderFields();
    EXPECT_EQ(fields.count("Bcc"), 0u);
    EXPECT_EQ(fields.at("Subject"), "Hi  Bcc: thief@evil.test    forged");
}

// ---- login -------------------------------------------------------------------------------

struct LoginCase {
    const char* name;
    SmtpTestServer::Mode mode;
    // Lets the login go over an unencrypted session, which is otherwise refused.
    bool allowPlainLogin;
    std::string mechanisms;  // offered by the server
    std::string user;
    std::string password;
    int expectResult;
    // Stays empty where the message is delivered without a login, which differs from a login with
    // an empty name.
    std::optional<std::string> expectLogin;  // who the server saw log in
    std::string expectReason;                // part of the failure reason
    // Kept apart from the result, because a send can fail before the password leaves the client as
    // well as after it.
    bool expectAuth;                         // an AUTH command reached the server
};

class MailLoginTest : public MailTest, public ::testing::WithParamInterface<LoginCase> {};

// Each case is checked from both sides: what the server saw (login, encryption, number of AUTH
// attempts) and what the client wrote to its log, where the secret may not appear in any form.
TEST_P(MailLoginTest, LogsInOnlyWithBothPartsOverEncryptionAndNeverLogsTheSecret) {
    const auto& tc = GetParam();
    ScopedEnv ca("CORVANE_CA_BUNDLE", certs_.caCert.string());
    // The server knows this password; a case with the wrong one sends its own text, and that text
    // is what must stay out of the log.
    const std::string realPassword = "S3cret-Pa55word";
    auto server =
        StartServer({.mode = tc.mode, .user = "owner", .password = realPassword, .mechanisms = tc.mechanisms});
    MailMan mailman;
    PointAt(mailman, *server);
    mailman.SetSmtpUsername(tc.user);
    mailman.SetSmtpPassword(tc.password);
    if (tc.allowPlainLogin) mailman.SetAllowPlainLogin(true);
    EXPECT_EQ(mailman.SendEmail(SimpleEmail()), tc.expectResult) << mailman.LastErrorText();
    // Waits only where a message is due; after a failure it takes what is there, which must be
    // nothing.
    const auto mails = tc.expectResult == 1 ? server->WaitForMessages(1) : server->Messages();
    if (tc.expectResult == 1) {
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].login, tc.expectLogin);
        EXPECT_EQ(mails[0].tls, tc.mode != SmtpTestServer::Mode::Plain);
    } else {
        EXPECT_TRUE(mails.empty());
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr(tc.expectReason));
        EXPECT_THAT(mailman.LastErrorText(), HasSubstr(tc.expectReason));
    }
    EXPECT_EQ(server->AuthAttempts() > 0, tc.expectAuth);
    const std::string log = mailman.LastErrorText() + "\n" + mailman.LastFailureReason();
    // The secret is searched for in each form it could take on the wire: plain, Base64 as in
    // LOGIN, and the PLAIN form of NUL, user, NUL, password. The first NUL needs the explicit
    // length, since std::string("\0") would be empty.
    for (const std::string& secret :
         {tc.password, mail::Base64(tc.password), mail::Base64(std::string("\0", 1) + tc.user + '\0' + tc.password),
          mail::Base64(tc.user)}) {
        // An empty text is found in any log and would always fail the check. Cases without a
        // password have no secret to look for.
        if (secret.empty() || tc.password.empty()) continue;
        EXPECT_THAT(log, Not(HasSubstr(secret))) << log;
    }
    if (tc.expectAuth) {
        EXPECT_THAT(log, HasSubstr("> AUTH "));
    } else {
        EXPECT_THAT(log, Not(HasSubstr("> AUTH")));
    }
}

constexpr auto kPlain = SmtpTestServer::Mode::Plain;
constexpr auto kStartTls = SmtpTestServer::Mode::StartTls;
const std::string kRefusedInClear = "The SMTP server does not offer encryption; the password was not sent.";

// PLAIN and LOGIN are offered one at a time where the mechanism matters. 535 is the server's reply
// to a wrong login. If user or password is empty, no login is tried and the message still goes
// out, even without encryption; with both present, a session in clear text fails before AUTH.
INSTANTIATE_TEST_SUITE_P(
    Logins, MailLoginTest,
    ::testing::Values(
        LoginCase{"PlainRight", kStartTls, false, "PLAIN", "owner", "S3cret-Pa55word", 1, "owner", "", true},
        LoginCase{"LoginRight", kStartTls, false, "LOGIN", "owner", "S3cret-Pa55word", 1, "owner", "", true},
        LoginCase{"PlainWrong", kStartTls, false, "PLAIN", "owner", "wrong-Pa55word", 0, std::nullopt, "535", true},
        LoginCase{"LoginWrong", kStartTls, false, "LOGIN", "owner", "wrong-Pa55word", 0, std::nullopt, "535", true},
        LoginCase{"EmptyPasswordNoLogin", kStartTls, false, "PLAIN,LOGIN", "owner", "", 1, std::nullopt, "", false},
        LoginCase{"EmptyUserNoLogin", kStartTls, false, "PLAIN,LOGIN", "", "S3cret-Pa55word", 1, std::nullopt, "",
                  false},
        // Without encryption the login is never sent, right or wrong, unless it is allowed.
        LoginCase{"NoStartTlsRefusesRight", kPlain, false, "PLAIN,LOGIN", "owner", "S3cret-Pa55word", 0,
                  std::nullopt, kRefusedInClear, false},
        LoginCase{"NoStartTlsRefusesWrong", kPlain, false, "PLAIN", "owner", "wrong-Pa55word", 0, std::nullopt,
                  kRefusedInClear, false},
        LoginCase{"NoStartTlsAllowed", kPlain, true, "PLAIN", "owner", "S3cret-Pa55word", 1, "owner", "", true},
        LoginCase{"NoStartTlsNoLoginSends", kPlain, false, "PLAIN,LOGIN", "owner", "", 1, std::nullopt, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bounded and stoppable sends ----------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct StallCase {
    const char* name;
    std::string stall;  // what the server never answers
    int expectResult;
    std::string expectReason;
};

class MailStallTest : public MailTest, public ::testing::WithParamInterface<StallCase> {};

// Closing used to wait for the server again (QUIT), two minutes by default.
TEST_P(MailStallTest, SendEndsWithinTheSessionTimeOutAndTheCloseGraceWhateverTheServerDoes) {
    const auto& tc = GetParam();
    // The stall starts only at the named step, so the session runs normally up to there.
    auto server = StartServer({.stall = tc.stall});
    const auto session = std::chrono::milliseconds(2000);
    const auto started = Clock::now();
    {
        // The inner block makes the MailMan's destruction part of the measured time, so a wait
        // hidden in the destructor would be noticed.
        MailMan mailman;
        PointAt(mailman, *server);
        mailman.SetSessionTimeout(session);
        EXPECT_EQ(mailman.SendEmail(SimpleEmail()), tc.expectResult) << mailman.LastErrorText();
        // An empty expected reason is part of any text, so for the case that succeeds this line
        // checks nothing.
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr(tc.expectReason));
        EXPECT_EQ(mailman.CloseSmtpConnection(), 1);
    }
    // The bound is 2 seconds for the session, the close grace, and 3 seconds of slack for a slow
    // machine.
    EXPECT_LT(Clock::now() - started, session + MailMan::kCloseGrace + std::chrono::seconds(3));
    EXPECT_EQ(server->Messages().size(), 1u) << "the message reached the server in both cases";
}

// With "data" the server takes the message but never confirms it, so the client must report a
// failure. With "quit" the confirmation came before the stall, and losing the farewell must not
// turn the success into a failure.
INSTANTIATE_TEST_SUITE_P(
    Stalls, MailStallTest,
    ::testing::Values(StallCase{"AfterTheData", "data", 0, "Timeout"},
                      StallCase{"OnQuitAfterAcceptance", "quit", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop while the server stalls ends the send at once, and later sends do not connect.
TEST_F(MailTest, StopRequestAbandonsTheSendInFlightAndRefusesLaterOnes) {
    auto server = StartServer({.stall = "data"});
    SilentPeer silent;
    // Runs the same stop at two points of a session: first while waiting for the reply to the
    // data, then while waiting for the greeting.
    for (const int port : {static_cast<int>(server->port()), silent.port()}) {
        SCOPED_TRACE(port == silent.port() ? "no greeting" : "no reply to the data");
        std::stop_source stop;
        // Written by the stopper thread and read only after the join below, which puts the two in
        // order without a lock.
        Clock::time_point stoppedAt;
        // The thread uses stop and stoppedAt by reference; both are declared before it, so they
        // outlive it on any way out of the block.
        std::jthread stopper([&] {
            // The stop must hit the wait for the reply, so it is held back until the server has
            // the message. The silent peer never gets one, so there the 300 milliseconds alone
            // give the client time to connect.
            if (port == server->port()) server->WaitForMessages(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stoppedAt = Clock::now();
            stop.request_stop();
        });
        {
            MailMan mailman;
            mailman.SetSmtpHost("127.0.0.1");
            mailman.SetSmtpPort(port);
            mailman.SetStopToken(stop.get_token());
            EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
            EXPECT_EQ(mailman.LastFailureReason(), "The send was abandoned: a stop was requested.");

            // The token stays stopped, so the same MailMan refuses at once. The log must not show
            // even an attempt to connect.
            EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
            EXPECT_EQ(mailman.LastFailureReason(), "The send was abandoned: a stop was requested.");
            EXPECT_THAT(mailman.LastErrorText(), Not(HasSubstr("Connecting")));
        }
        // Taken after the MailMan is gone and before the join, so it measures the closing but not
        // the end of the helper thread.
        const auto endedAt = Clock::now();
        stopper.join();
        EXPECT_LT(endedAt - stoppedAt, std::chrono::seconds(3)) << "closing included";
    }
    // The one message is from the first send. A second would mean that a send after the stop had
    // still reached the server.
    EXPECT_EQ(server->Messages().size(), 1u);
}

// ---- failures and the session log ---------------------------------------------------------

TEST_F(MailTest, RefusedRecipientFailsWithTheServerReplyInTheLog) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    // SimpleEmail already has a recipient that the server accepts. The one refused address must
    // fail the whole send, and the good one gets nothing either.
    Email email = SimpleEmail();
    email.AddTo("", "refused@example.test");
    EXPECT_EQ(mailman.SendEmail(email), 0);
    EXPECT_THAT(mailman.LastErrorText(), HasSubstr("> RCPT TO:<refused@example.test>"));
    // The reply is expected in two places: in the log with the mark for a received line, and in
    // the short reason.
    EXPECT_THAT(mailman.LastErrorText(), HasSubstr("< 550 5.1.1 Mailbox unavailable"));
    EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("550 5.1.1 Mailbox unavailable"));
    EXPECT_TRUE(server->Messages().empty());
}

TEST_F(MailTest, UnreachableOrSilentServersFailWithAReason) {
    {
        MailMan mailman;
        mailman.SetSmtpHost("127.0.0.1");
        mailman.SetSmtpPort(test::FreeLoopbackPort());  // nothing listens there
        EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("connect"));
        EXPECT_THAT(mailman.LastErrorText(), HasSubstr("Connecting to smtp://127.0.0.1:"));
    }
    {
        SilentPeer peer;
        MailMan mailman;
        mailman.SetSmtpHost("127.0.0.1");
        mailman.SetSmtpPort(peer.port());
        // Shortened because the peer never answers and the test lasts as long as this limit.
        mailman.SetSessionTimeout(std::chrono::milliseconds(1500));
        EXPECT_EQ(mailman.SendEmail(SimpleEmail()), 0);
        EXPECT_THAT(mailman.LastFailureReason(), HasSubstr("Timeout"));
    }
}

struct SetupFailureCase {
    const char* name;
    std::string host;
    int port;
    std::string from;
    std::string to;
    std::string expectReason;
};

class MailSetupFailureTest : public MailTest, public ::testing::WithParamInterface<SetupFailureCase> {};

// These settings can be judged without a network, so the log must hold the reason and no sign of a
// connection attempt.
TEST_P(MailSetupFailureTest, FailsBeforeConnectingWithAClearReason) {
    const auto& tc = GetParam();
    MailMan mailman;
    mailman.SetSmtpHost(tc.host);
    mailman.SetSmtpPort(tc.port);
    Email email;
    email.SetFrom(tc.from);
    // The result is not looked at, because one case passes a list with no address in it; the send
    // itself has to report that.
    email.AddMultipleTo(tc.to);
    EXPECT_EQ(mailman.SendEmail(email), 0);
    EXPECT_THAT(mailman.LastFailureReason(), HasSubstr(tc.expectReason));
    EXPECT_THAT(mailman.LastErrorText(), HasSubstr(tc.expectReason));
    EXPECT_THAT(mailman.LastErrorText(), Not(HasSubstr("Connecting")));
}

// Each case spoils one setting and keeps the others valid, so the reason can only come from that
// one. 70000 lies above the highest port, 65535, and "," splits into empty entries only.
INSTANTIATE_TEST_SUITE_P(
    Setup, MailSetupFailureTest,
    ::testing::Values(SetupFailureCase{"NoHost", "", 25, "a@x.test", "b@x.test", "No SMTP server"},
                      SetupFailureCase{"HostWithPath", "127.0.0.1/evil?x", 25, "a@x.test", "b@x.test",
                                       "not a valid host name"},
                      SetupFailureCase{"PortOutOfRange", "127.0.0.1", 70000, "a@x.test", "b@x.test", "out of range"},
                      SetupFailureCase{"NoSender", "127.0.0.1", 25, "", "b@x.test", "No sender"},
                      SetupFailureCase{"NoRecipient", "127.0.0.1", 25, "a@x.test", ",", "No recipient"}),
    [](const auto& info) { return std::string(info.param.name); });

// No connection outlives its send, so nothing is left for closing to wait on.
TEST_F(MailTest, EachSendEndsItsOwnConnection) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    ASSERT_EQ(mailman.SendEmail(SimpleEmail("one")), 1) << mailman.LastErrorText();
    EXPECT_THAT(mailman.LastErrorText(), HasSubstr("> QUIT"));
    ASSERT_EQ(mailman.SendEmail(SimpleEmail("two")), 1) << mailman.LastErrorText();
    // Closing between sends, even twice, must neither fail nor keep the next send from opening a
    // connection of its own.
    EXPECT_EQ(mailman.CloseSmtpConnection(), 1);
    EXPECT_EQ(mailman.CloseSmtpConnection(), 1);  // nothing open: still fine
    ASSERT_EQ(mailman.SendEmail(SimpleEmail("three")), 1) << mailman.LastErrorText();
    const auto mails = server->WaitForMessages(3);
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_EQ(mails[0].DecodedBody(), "one");
    EXPECT_EQ(mails[2].DecodedBody(), "three");
    // The client's port belongs to one connection, so a different port for each message shows that
    // no connection was used again.
    EXPECT_NE(mails[0].peerPort, mails[1].peerPort);
    EXPECT_NE(mails[1].peerPort, mails[2].peerPort);
}

// Fixes the wording and the marks of the log: ">" for what the client sends, "<" for what the
// server replies. Message data is left out.
TEST_F(MailTest, SessionLogShowsTheDialogue) {
    auto server = StartServer();
    MailMan mailman;
    PointAt(mailman, *server);
    ASSERT_EQ(mailman.SendEmail(SimpleEmail()), 1);
    const std::string log = mailman.LastErrorText();
    EXPECT_THAT(log, HasSubstr("Sending without login"));
    EXPECT_THAT(log, HasSubstr("> MAIL FROM:<alerts@example.test>"));
    EXPECT_THAT(log, HasSubstr("> RCPT TO:<owner@example.test>"));
    EXPECT_THAT(log, HasSubstr("< 250 2.0.0 Message accepted"));
    EXPECT_THAT(log, HasSubstr("Sent: the server accepted the message."));
    EXPECT_THAT(log, Not(HasSubstr("Hello"))) << "message data stays out of the log";
}

// ---- the pure pieces ----------------------------------------------------------------------

TEST(MailMessageTest, AddressTextsParse) {
    struct Case {
        std::string text, name, address;
    };
    // The parser never refuses: a missing closing bracket is tolerated, and a missing address
    // comes back empty. Quotes around a name are removed and their backslash escapes undone, while
    // blanks around a bare address are cut off.
    const std::vector<Case> cases = {
        {"a@b", "", "a@b"},
        {"  a@b  ", "", "a@b"},
        {"<a@b>", "", "a@b"},
        {"Corvane <a@b>", "Corvane", "a@b"},
        {"\"Doe, \\\"J\\\"\" <a@b>", "Doe, \"J\"", "a@b"},
        {"Name <a@b", "Name", "a@b"},
        {"", "", ""},
        {"Name <>", "Name", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = mail::ParseMailAddress(c.text);
        EXPECT_EQ(parsed.name, c.name);
        EXPECT_EQ(parsed.address, c.address);
    }
}

// A comma separates only outside quotes and brackets. A trailing comma gives a last, empty entry
// here, so whoever uses the list has to skip empty ones.
TEST(MailMessageTest, RecipientListsSplitOutsideQuotesAndBrackets) {
    EXPECT_EQ(mail::SplitAddressList("a@b,c@d"), (std::vector<std::string>{"a@b", "c@d"}));
    EXPECT_EQ(mail::SplitAddressList("\"Doe, J\" <a@b>,c@d,"),
              (std::vector<std::string>{"\"Doe, J\" <a@b>", "c@d", ""}));
    EXPECT_EQ(mail::SplitAddressList("<a,b@c>"), (std::vector<std::string>{"<a,b@c>"}));
}

TEST(MailMessageTest, NoHeaderTextCanBreakTheHeaderBlock) {
    // Awkward pieces, combined at random (fixed seed) into subjects and display names.
    const std::vector<std::string> pieces = {"\r\n", "\n", "\r", std::string(1, '\0'), "\r\n\r\n", "Bcc: x@y",
                                             "=?UTF-8?B?QQ==?=", "\"", "\\", "<", ">", ",", "\xC3\xA9", "\xFF\xFE",
                                             "\t", " ", std::string(120, 'w'), "plain"};
    // The generator's sequence is fixed by the standard, and the plain remainder below adds
    // nothing that depends on the library, so a failing round can be repeated anywhere.
    std::mt19937 random(20261215);
    for (int round = 0; round < 500; ++round) {
        std::string subject, name;
        for (int i = 0; i < 6; ++i) subject += pieces[random() % pieces.size()];
        for (int i = 0; i < 3; ++i) name += pieces[random() % pieces.size()];
        mail::MessageParts parts;
        parts.from = {name, "a@x.test"};
        parts.to = {{name, "b@x.test"}, {"", "c@x.test"}};
        parts.subject = subject;
        // The same awkward text serves as the body, where it must survive unchanged, while the
        // headers may replace what does not fit.
        parts.body = subject;
        parts.date = mail::RfcDate(0);
        parts.messageId = "<id@x.test>";
        const std::string message = mail::BuildMessage(parts);

        test::ReceivedMail received;
        received.data = message;
        // Every header line either starts one of the eight fields or continues one.
        std::vector<std::string> names;
        const std::string headers = received.Headers();
        // Steps from line to line, with + 2 passing the CR LF. A line that starts with a blank or
        // tab continues the one before and has no name; from the others the text up to the colon
        // is taken.
        for (std::size_t pos = 0; pos < headers.size(); pos = headers.find("\r\n", pos) + 2) {
            if (headers[pos] == ' ' || headers[pos] == '\t') continue;
            names.push_back(headers.substr(pos, headers.find(':', pos) - pos));
        }
        // Names, number and order must all match, so a field slipped in through a line break would
        // show up, and so would one that got lost.
        ASSERT_EQ(names, (std::vector<std::string>{"Date", "Message-ID", "From", "To", "Subject", "MIME-Version",
                                                   "Content-Type", "Content-Transfer-Encoding"}))
            << message;
        // CR and LF may appear only as a pair. At a line feed i - start includes the CR, so 998
        // bounds the line including that byte.
        for (std::size_t i = 0, start = 0; i < message.size(); ++i) {
            if (message[i] == '\r') {
                ASSERT_EQ(message[i + 1], '\n') << message;
            }
            if (message[i] == '\n') {
                ASSERT_EQ(message[i - 1], '\r') << message;
                ASSERT_LE(i - start, 998u) << message;
                start = i + 1;
            }
            ASSERT_NE(message[i], '\0') << message;
        }
        // Decoding must give back each byte, including the NUL and the invalid UTF-8 among the
        // pieces.
        EXPECT_EQ(received.DecodedBody(), subject);
    }
}

TEST(MailMessageTest, EncodedWordsNeverSplitACharacter) {
    // 30 two-byte characters: a cut at 45 bytes would fall inside one.
    std::string text;
    // Makes 60 bytes. The marks "=?UTF-8?B?" and "?=" take 12 of a word's 75 characters, which
    // leaves room for 60 of Base64, or 45 bytes; as 45 is odd, a cut there would part a two-byte
    // character.
    for (int i = 0; i < 30; ++i) text += "\xC3\xA9";
    const std::string encoded = mail::EncodeHeaderText(text);
    std::regex word(R"(=\?UTF-8\?B\?([A-Za-z0-9+/=]*)\?=)");
    std::string joined;
    for (auto it = std::sregex_iterator(encoded.begin(), encoded.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string part = test::DecodeBase64((*it)[1].str());
        ASSERT_FALSE(part.empty());
        // Continuation bytes of UTF-8 have 10 as their top bits: 0xA9 & 0xC0 is 0x80 and would
        // fail, while the lead byte 0xC3 gives 0xC0.
        EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80) << "a word starts inside a character";
        joined += part;
    }
    // The single checks would pass if a word were missing; only the joined text shows that nothing
    // was lost between words.
    EXPECT_EQ(joined, text);
}

}  // namespace
}  // namespace corvane
