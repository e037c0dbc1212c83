// The main window's tools against real peers on 127.0.0.1: test email and test text message
// (SMTP), history log view, clearing and printing, run program, FTP page upload.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "alerts/alert_messages.h"
#include "core/program_paths.h"
#include "desktop/error_dialog.h"
#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "support/fake_control_server.h"
#include "support/ftp_test_server.h"
#include "support/scripted_dialogs.h"
#include "support/smtp_test_server.h"
#include "support/test_support.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using test::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;
namespace fs = std::filesystem;

namespace {

// main sets this in the child's environment and tests only whether it is present. Without it, main
// copies the program and starts the copy; with it, main runs the tests. The copy must receive it,
// or it would copy and start itself again without end.
const char* const kRelocatedVariable = "CORVANE_TOOLS_TEST_RELOCATED";

// The window as the tools see it: status values known, no service needed (nothing here talks
// to it; a closed port makes any stray command fail at once).
struct Window {
    // Members are destroyed in reverse order: formError first, then the form that was given its
    // pointer, and dialogs last, because the form was built on it and may ask it something until
    // its own end.
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;
    std::unique_ptr<TFormError> formError;

    // A test that needs a live service passes its options here. Otherwise the options built below
    // are used, with a port that was free a moment ago and a two second limit, so a stray command
    // cannot hang the test.
    explicit Window(std::optional<ControlClientOptions> service = std::nullopt) {
        ControlClientOptions options;
        options.port = test::FreeLoopbackPort();
        options.timeout = std::chrono::milliseconds(2000);
        form = std::make_unique<TFormMain>(dialogs, service.value_or(options));
        formError = std::make_unique<TFormError>(form.get());
        form->SetFormError(formError.get());
        form->ComputerName = "TESTBOX";
        form->PublicIP = "203.0.113.5";
        form->LocalIP = "192.168.1.20";
        // The list and the combo box are filled in the same order, so a combo index is also an
        // index into CellularProviders. Index 1 is Carrier B, whose gateway is sms.example.net.
        form->CellularProviders = {{"Carrier A", "a.example"}, {"Carrier B", "sms.example.net"}};
        for (const auto& p : form->CellularProviders) Control<QComboBox>(*form, "cboCellularProviders")->addItem(ToQString(p.Name));
        // Qt selects the first item added to an empty combo box. Going back to -1 restores the
        // state in which no carrier is chosen, which the carrier check in testMessageChecks relies
        // on.
        Control<QComboBox>(*form, "cboCellularProviders")->setCurrentIndex(-1);
        // Filling the controls may count as a change of the settings. With Apply switched off
        // here, a test that later finds it enabled knows that a step after this one did it.
        Control<QPushButton>(*form, "btnApply")->setEnabled(false);
    }

    // Points the form at a server on this machine. The recipients go in exactly as given, with
    // blanks and stray commas, because cleaning them is the form's own work. Apply is switched off
    // last, after the edits that could have enabled it.
    void MailSettings(std::uint16_t port, const QString& recipients) {
        Control<QLineEdit>(*form, "txtEmail")->setText(recipients);
        Control<QLineEdit>(*form, "txtSMTP")->setText(QStringLiteral("127.0.0.1"));
        Control<QLineEdit>(*form, "txtSMTPPort")->setText(QString::number(port));
        Control<QPushButton>(*form, "btnApply")->setEnabled(false);
    }
};

// A server that offers STARTTLS with a certificate of a test CA that the mail component
// trusts for this test (a login needs encryption).
std::unique_ptr<test::SmtpTestServer> StartTlsServer(const fs::path& dir, test::SmtpTestServer::Options options) {
    // The certificates and the server's own files share `dir`, so the caller must keep that folder
    // for as long as the server lives. The CA variable belongs to the whole process and has to be
    // set before a mail is sent; cleanup() removes it again.
    const auto certs = test::MakeTestCertificates(dir / "certs");
    ::setenv("CORVANE_CA_BUNDLE", certs.caCert.c_str(), 1);
    // The caller's login, if there is one, stays in the options; just the encryption mode and the
    // certificate pair are put on top. That lets CorvaneLogin() serve both here and for a server
    // without encryption.
    options.mode = test::SmtpTestServer::Mode::StartTls;
    options.cert = certs.serverCert;
    options.key = certs.serverKey;
    return std::make_unique<test::SmtpTestServer>(dir / "smtp", options);
}

// A server that takes only the login corvane / right-password.
test::SmtpTestServer::Options CorvaneLogin() {
    // The mode is left at its default. Passed straight to SmtpTestServer this gives a login
    // without STARTTLS, while StartTlsServer() turns the same options into an encrypted one.
    test::SmtpTestServer::Options options;
    options.user = "corvane";
    options.password = "right-password";
    return options;
}

// A STARTTLS server of that login, and the window set to log in to it as `user` with a wrong
// password.
struct RefusedLogin {
    // The order of these members matters: the server's initializer reads dir.path(), so dir has to
    // be built first. At the end the window goes first, then the server, and the folder they used
    // is removed last.
    test::TempDir dir;
    std::unique_ptr<test::SmtpTestServer> server = StartTlsServer(dir.path(), CorvaneLogin());
    Window w;

    // The body runs once the server is up, so its port is known. User and recipients are left to
    // the test because the failure log quotes them; the password differs from the one
    // CorvaneLogin() accepts, so the login is refused whatever the user name.
    RefusedLogin(const QString& recipients, const QString& user) {
        w.MailSettings(server->port(), recipients);
        Control<QCheckBox>(*w.form, "chkAuth")->setChecked(true);
        Control<QLineEdit>(*w.form, "txtSMTPUsername")->setText(user);
        Control<QLineEdit>(*w.form, "txtSMTPPassword")->setText(QStringLiteral("wrong-password"));
    }
};

}  // namespace

// QtTest runs the private slots in the order they are declared, with init() before and cleanup()
// after each test function and each data row. A slot ending in _data fills the table for the test
// of the same name. The tests share no window or server; what they do share is process-wide: the
// current folder, the log file and the environment, which init() and cleanup() reset.
class ToolsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Test email.
    void testEmailIsSentWithTheCleanedRecipients();
    void testEmailRefusedLoginShowsTheLogWithoutTheMarker();
    void testEmailLoginWithoutEncryptionSendsNoPassword();
    void testEmailChecksTheBoxesFirst_data();
    void testEmailChecksTheBoxesFirst();
    void testEmailStopsOnABadPortOrNoRecipient_data();
    void testEmailStopsOnABadPortOrNoRecipient();
    void twoFailuresInARowShowOnlyTheLatestLog();
    // Test text message.
    void testMessageGoesToTheGatewayWithAnLfOnlyBody();
    void testMessageChecks_data();
    void testMessageChecks();
    void testMessageRefusedShowsTheLogUnchanged();
    // History log.
    void historyShowsTheLinesInFileOrder();
    void aBrokenLineHidesNoLaterRecord();
    void noLogFileKeepsTheRows();
    void clearLogRemovesTheFileAndTheRows();
    void clearLogCanBeUndoneUntilTheWindowCloses_data();
    void clearLogCanBeUndoneUntilTheWindowCloses();
    void theServiceKeepsTheHistoryWhereItServesIt();
    void printLogPrintsTheRowsToTheChosenPrinter();
    // Run program.
    void testProgramOpensOnlyAnExistingFile_data();
    void testProgramOpensOnlyAnExistingFile();
    void withoutAnOpenerTheAddressIsShown();
    void selectProgramFillsThePath();
    void hiddenTabsCanBeShownForTesting();
    // FTP page upload.
    void uploadSendsThePageWithThePlaceholdersReplaced();
    void aSecondUploadSendsTheFirstValues();
    void uploadToAnUnknownHostShowsTheFailure();
    void uploadWithoutTheTestPageShowsTheErrorAndConnectsNowhere();

private:
    // Held by pointer so that every test and data row gets an empty folder of its own: init()
    // makes it and cleanup() deletes it.
    std::unique_ptr<test::TempDir> workDir_;
    // Where the process stood before init() moved it, so that cleanup() can step out of the folder
    // before deleting it.
    QString previousDir_;
};

// Gives each test a start without a log and an empty current folder. Removing a log that does not
// exist is no error, so the first run passes here too.
void ToolsTest::init() {
    // The program folder is private to this run (see main), so the log is ours alone.
    fs::remove(LogFilePath());
    workDir_ = std::make_unique<test::TempDir>();
    previousDir_ = QDir::currentPath();
    // The run program tests enter relative names such as document.txt, and the upload tests place
    // corvane.html here, so both depend on the current folder being this one.
    QDir::setCurrent(ToQString(workDir_->path().string()));
}

// Leaves the folder before deleting it, since the process would otherwise stand in a folder that
// no longer exists. The variables are dropped because the next test would inherit this one's FTP
// port or test CA.
void ToolsTest::cleanup() {
    QDir::setCurrent(previousDir_);
    workDir_.reset();
    fs::remove(LogFilePath());
    ::unsetenv("CORVANE_FTP_PORT");
    ::unsetenv("CORVANE_CA_BUNDLE");
}

// ---- Test email ------------------------------------------------------------------------

void ToolsTest::testEmailIsSentWithTheCleanedRecipients() {
    test::TempDir dir;
    test::SmtpTestServer smtp(dir.path(), {});
    Window w;
    // One blank after the comma and one comma at the end: the blank has to go from the box, the
    // last comma stays in it, and the mail must still have two recipients rather than an empty
    // third.
    w.MailSettings(smtp.port(), QStringLiteral("first@example.com, second@example.com,"));
    // The form reads the clock somewhere inside the click. Reading it on both sides gives a range
    // that must hold that moment, even when the second changes in between.
    const std::time_t before = std::time(nullptr);
    w.form->AdvGlowButton1Click();
    const std::time_t after = std::time(nullptr);

    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: Test Email Sent")});
    QCOMPARE(w.dialogs.Count(Kind::Modal), 0);
    QCOMPARE(w.dialogs.Count(Kind::Error), 0);
    // Blanks gone from the box, and that is a change of the settings.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtEmail")->text(), QStringLiteral("first@example.com,second@example.com,"));
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());

    const auto mails = smtp.WaitForMessages(1);
    QCOMPARE(mails.size(), size_t(1));
    const auto& mail = mails[0];
    // No sender was entered anywhere, so the first recipient serves as one. The login box was not
    // ticked, hence no login on the server's side.
    QCOMPARE(mail.mailFrom, std::string("first@example.com"));
    QCOMPARE(mail.rcptTos, (std::vector<std::string>{"first@example.com", "second@example.com"}));
    QVERIFY(!mail.login.has_value());
    const auto headers = mail.HeaderFields();
    QCOMPARE(headers.at("Subject"), std::string("Corvane Alert (TEST)"));
    QVERIFY2(headers.at("From").find("first@example.com") != std::string::npos, headers.at("From").c_str());

    // The same composition as the service's alert: the date and time in the process locale's
    // regional form, then the rule and the facts. The clock was read between before and after.
    const AddressFacts facts{"TESTBOX", "203.0.113.5", "192.168.1.20", std::nullopt};
    const RegionalSettings regional = RegionalSettings::FromProcessLocale();
    const std::string body = mail.DecodedBody();
    bool matched = false;
    // Builds the body for each second of the range and accepts any one that matches in full. With
    // before = 100 and after = 102 the seconds 100, 101 and 102 are tried; usually both are equal
    // and one try is enough.
    for (std::time_t t = before; t <= after && !matched; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        matched = body == EmailMessageBody(regional, local, facts);
    }
    QVERIFY2(matched, body.c_str());
}

void ToolsTest::testEmailRefusedLoginShowsTheLogWithoutTheMarker() {
    // The marker stands in this name three times, in three spellings. Taking out `ChilkatLog:`,
    // `chilkatlog:` and `CHILKATLOG:` leaves `corvane-x-`, the text looked for below, so removal
    // has to ignore case and reach every place, not just the first.
    RefusedLogin login(QStringLiteral("first@example.com"), QStringLiteral("ChilkatLog:corvane-chilkatlog:x-CHILKATLOG:"));
    test::SmtpTestServer& smtp = *login.server;
    Window& w = login.w;
    QString memoWhenShown;
    // Reads the memo while the dialog is up. Looking at formError afterwards would not show
    // whether the text was in place before the user saw it; the comparison near the end shows that
    // both are the same text.
    w.dialogs.onModal = [&](QDialog& dialog) {
        memoWhenShown = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    };

    w.form->AdvGlowButton1Click();

    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    // Exactly one modal dialog and no plain message: a refused login must not also report success.
    const auto modal = w.dialogs.Of(Kind::Modal);
    QCOMPARE(modal.size(), size_t(1));
    QCOMPARE(modal[0].caption, QStringLiteral("Error Message"));
    QCOMPARE(modal[0].text, QStringLiteral("FormError"));
    QVERIFY(!memoWhenShown.isEmpty());
    QVERIFY2(!memoWhenShown.contains(QStringLiteral("chilkatlog:"), Qt::CaseInsensitive), qPrintable(memoWhenShown));
    // The component's own log: the login name as it went out, less the marker, and the refusal.
    QVERIFY2(memoWhenShown.contains(QStringLiteral("corvane-x-")), qPrintable(memoWhenShown));
    QVERIFY2(memoWhenShown.contains(QStringLiteral("535")), qPrintable(memoWhenShown));
    QVERIFY(!memoWhenShown.contains(QStringLiteral("wrong-password")));
    QCOMPARE(w.formError->Memo1->toPlainText(), memoWhenShown);
    QVERIFY(smtp.Messages().empty());
}

// The window reads no hive, so its test never logs in without encryption: a server that
// offers no STARTTLS sees no AUTH, and the error dialog says why.
void ToolsTest::testEmailLoginWithoutEncryptionSendsNoPassword() {
    test::TempDir dir;
    test::SmtpTestServer smtp(dir.path(), CorvaneLogin());
    Window w;
    // User and password are the ones the server accepts, so nothing but the missing encryption can
    // stop this mail.
    w.MailSettings(smtp.port(), QStringLiteral("first@example.com"));
    Control<QCheckBox>(*w.form, "chkAuth")->setChecked(true);
    Control<QLineEdit>(*w.form, "txtSMTPUsername")->setText(QStringLiteral("corvane"));
    Control<QLineEdit>(*w.form, "txtSMTPPassword")->setText(QStringLiteral("right-password"));
    w.form->AdvGlowButton1Click();
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(w.dialogs.Count(Kind::Modal), 1);
    const QString memo = w.formError->Memo1->toPlainText();
    QVERIFY2(memo.contains(QStringLiteral("The SMTP server does not offer encryption; the password was not sent.")),
             qPrintable(memo));
    QVERIFY(!memo.contains(QStringLiteral("right-password")));
    // Counting attempts on the server is stronger than looking at the memo: zero means that not
    // even a refused login was tried.
    QCOMPARE(smtp.AuthAttempts(), size_t(0));
    QVERIFY(smtp.Messages().empty());
}

// Each row leaves the boxes after the first blank one blank as well. One message per row therefore
// proves both the order, address before server before port, and that checking stops at the first
// blank.
void ToolsTest::testEmailChecksTheBoxesFirst_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::newRow("all three empty") << "" << "" << "" << "The Email Address cannot be blank.";
    QTest::newRow("server empty") << "a@example.com" << "" << "" << "The SMTP Server cannot be blank.";
    QTest::newRow("port empty") << "a@example.com" << "127.0.0.1" << "" << "The SMTP Port cannot be blank.";
}

void ToolsTest::testEmailChecksTheBoxesFirst() {
    QFETCH(QString, email);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, message);
    Window w;
    // Starts on another page, so that ending on tabEmail shows that the form switched there
    // itself.
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabLog"));
    Control<QLineEdit>(*w.form, "txtEmail")->setText(email);
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(server);
    Control<QLineEdit>(*w.form, "txtSMTPPort")->setText(port);
    w.form->AdvGlowButton1Click();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{message});
    // Counts records of every kind, so a second dialog of any sort fails the test, not just a
    // second message.
    QCOMPARE(w.dialogs.records.size(), size_t(1));
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabEmail"));
}

// `SMTP` in the port column is no port but a mark for the test: keep the real port of the running
// server. An empty error or message means that no dialog of that kind may appear.
void ToolsTest::testEmailStopsOnABadPortOrNoRecipient_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("boxAfter");
    // The blank after the comma is still there in boxAfter: a port that cannot be read stops the
    // test email before the recipients are cleaned. In the second row the port is good, so the
    // cleaning does run and turns three blanks into an empty box.
    QTest::newRow("port not a number") << "a@example.com, b@example.com" << "25x"
                                       << "'25x' is not a valid integer value" << "" << "a@example.com, b@example.com";
    // The box passes the form check but holds no address: said in plain words, on the Email page.
    QTest::newRow("only blanks as recipients") << "   " << "SMTP" << ""
                                               << "The Email Address cannot be blank." << "";
}

void ToolsTest::testEmailStopsOnABadPortOrNoRecipient() {
    QFETCH(QString, email);
    QFETCH(QString, port);
    QFETCH(QString, error);
    QFETCH(QString, message);
    QFETCH(QString, boxAfter);
    test::TempDir dir;
    test::SmtpTestServer smtp(dir.path(), {});
    Window w;
    w.MailSettings(smtp.port(), email);
    // MailSettings() has already entered the server's port, so it is overwritten just for a row
    // that brings its own text.
    if (port != QStringLiteral("SMTP")) Control<QLineEdit>(*w.form, "txtSMTPPort")->setText(port);
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabTextMessage"));
    w.form->AdvGlowButton1Click();
    QCOMPARE(w.dialogs.Texts(Kind::Error), error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(w.dialogs.Texts(Kind::Message), message.isEmpty() ? QStringList() : QStringList{message});
    // The page is checked for the row with a message. The test starts on tabTextMessage, so
    // landing on tabEmail is a real move.
    if (!message.isEmpty()) QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabEmail"));
    QCOMPARE(w.dialogs.Count(Kind::Modal), 0);
    QCOMPARE(Control<QLineEdit>(*w.form, "txtEmail")->text(), boxAfter);
    // The server was up and reachable in both rows, so an empty mailbox means the form stopped by
    // itself and not for want of a connection.
    QVERIFY(smtp.Messages().empty());
}

// The window has one error dialog for all failures, so text from an earlier one could linger in
// its memo. Two different addresses tell the logs apart: the second memo must name its own and
// hold no trace of the first.
void ToolsTest::twoFailuresInARowShowOnlyTheLatestLog() {
    test::TempDir dir;
    test::SmtpTestServer smtp(dir.path(), {});
    Window w;
    QStringList memos;
    // Collects the memo each time the dialog comes up, because after the second failure the first
    // text can no longer be read from the form.
    w.dialogs.onModal = [&](QDialog& dialog) {
        memos << dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    };
    w.MailSettings(smtp.port(), QStringLiteral("refuse-one@example.com"));
    w.form->AdvGlowButton1Click();
    w.MailSettings(smtp.port(), QStringLiteral("refuse-two@example.com"));
    w.form->AdvGlowButton1Click();
    QCOMPARE(memos.size(), 2);
    QVERIFY2(memos[0].contains(QStringLiteral("refuse-one@example.com")), qPrintable(memos[0]));
    QVERIFY2(memos[1].contains(QStringLiteral("refuse-two@example.com")), qPrintable(memos[1]));
    QVERIFY(!memos[1].contains(QStringLiteral("refuse-one")));
}

// ---- Test text message -------------------------------------------------------------------

void ToolsTest::testMessageGoesToTheGatewayWithAnLfOnlyBody() {
    test::TempDir dir;
    test::SmtpTestServer smtp(dir.path(), {});
    Window w;
    w.MailSettings(smtp.port(), QStringLiteral("owner@example.com, other@example.com"));
    Control<QLineEdit>(*w.form, "txtPhoneNumber")->setText(QStringLiteral("5555555555"));
    Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(1);

    w.form->btnSendTestMessageClick();

    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: (SMS) Text Message Sent")});
    // The text message goes to neither of these addresses, yet the box is cleaned as for a test
    // email, since the sender is taken from it.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtEmail")->text(), QStringLiteral("owner@example.com,other@example.com"));
    const auto mails = smtp.WaitForMessages(1);
    QCOMPARE(mails.size(), size_t(1));
    const auto& mail = mails[0];
    // Only the gateway receives it; the sender is the first email recipient, named Corvane.
    QCOMPARE(mail.rcptTos, std::vector<std::string>{"5555555555@sms.example.net"});
    QCOMPARE(mail.mailFrom, std::string("owner@example.com"));
    const auto headers = mail.HeaderFields();
    QVERIFY2(headers.at("From").find("Corvane") != std::string::npos, headers.at("From").c_str());
    QVERIFY2(headers.at("From").find("<owner@example.com>") != std::string::npos, headers.at("From").c_str());
    QCOMPARE(headers.at("Subject"), std::string("Corvane(TEST)"));
    // Compared as a whole: a carriage return before a line feed, or a line end after the last
    // address, would make it fail.
    QCOMPARE(mail.DecodedBody(), std::string("Computer Name: TESTBOX\n"
                                             "Public IP Address: 203.0.113.5\n"
                                             "Local IP Address: 192.168.1.20"));
}

// The rows follow the order of the checks: phone number, carrier, mail server. The first breaks
// two of them and expects the phone's message, so the phone comes first. The last has ten letters
// as its number and still gets as far as the mail server, so this check does not insist on digits.
void ToolsTest::testMessageChecks_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page");
    QTest::newRow("nine characters, no carrier") << "555555555" << -1 << "127.0.0.1"
                                                 << "Error: The phone number is not correct." << "tabTextMessage";
    QTest::newRow("no carrier") << "5555555555" << -1 << "127.0.0.1" << "Error: Please select a mobile provider."
                                << "tabTextMessage";
    QTest::newRow("no mail server")
        << "abcdefghij" << 0 << ""
        << "Corvane uses an email engine to send SMS \r\nText messages to your mobile device.  Please \r\n"
           "enter your email details first."
        << "tabEmail";
}

void ToolsTest::testMessageChecks() {
    QFETCH(QString, phone);
    QFETCH(int, provider);
    QFETCH(QString, server);
    QFETCH(QString, message);
    QFETCH(QString, page);
    Window w;
    // No server is started for this test. Each row fails a check before sending, so the port just
    // has to fill its box.
    w.MailSettings(25, QStringLiteral("owner@example.com"));
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(server);
    Control<QLineEdit>(*w.form, "txtPhoneNumber")->setText(phone);
    Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(provider);
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabLog"));
    w.form->btnSendTestMessageClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{message});
    QCOMPARE(w.dialogs.records.size(), size_t(1));
    // The page is compared by object name because the rows are plain strings; a name that belongs
    // to no page fails instead of passing unnoticed.
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget()->objectName(), page);
}

void ToolsTest::testMessageRefusedShowsTheLogUnchanged() {
    // The same marker as in the email test, but here it has to survive: the text message path
    // shows the log as it is, while the email path strips the marker. A change that shares the
    // code between them must keep this difference.
    RefusedLogin login(QStringLiteral("owner@example.com"), QStringLiteral("ChilkatLog:corvane"));
    test::SmtpTestServer& smtp = *login.server;
    Window& w = login.w;
    Control<QLineEdit>(*w.form, "txtPhoneNumber")->setText(QStringLiteral("5555555555"));
    Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(0);
    w.form->btnSendTestMessageClick();
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(w.dialogs.Count(Kind::Modal), 1);
    const QString memo = w.formError->Memo1->toPlainText();
    QVERIFY2(memo.contains(QStringLiteral("ChilkatLog:corvane")), qPrintable(memo));
    QVERIFY2(memo.contains(QStringLiteral("535")), qPrintable(memo));
    // Told as the text message's failure, not the email's.
    QCOMPARE(w.formError->StaticText1->text(), QStringLiteral("Text Message Sending Error"));
    QVERIFY(smtp.Messages().empty());
}

// ---- History log --------------------------------------------------------------------------

namespace {
// Turns the list into one string per row, such as `d1|p1|l1`, from top to bottom, so that a single
// comparison covers the number of rows, their order and all three columns. An empty list gives an
// empty result.
QStringList RowTexts(const QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
    }
    return rows;
}
}  // namespace

void ToolsTest::historyShowsTheLinesInFileOrder() {
    // The last record has a date without a time and words in place of the local address. Both must
    // appear as written, so the tab shows the fields as text and does not insist on a valid date
    // or address.
    test::WriteFile(LogFilePath(), "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n"
                                   "12/15/2014 8:00:01 AM,203.0.113.6,192.168.1.20\r\n"
                                   "12/16/2014,203.0.113.7,No. IP Address\r\n");
    Window w;
    w.form->tabLogShow();
    QCOMPARE(RowTexts(*Control<QTreeWidget>(*w.form, "lvLog")), (QStringList{"12/14/2014 3:07:09 PM|203.0.113.5|192.168.1.20",
                                                    "12/15/2014 8:00:01 AM|203.0.113.6|192.168.1.20",
                                                    "12/16/2014|203.0.113.7|No. IP Address"}));
    // Shown again: read anew, not added twice.
    w.form->tabLogShow();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 3);
}

void ToolsTest::aBrokenLineHidesNoLaterRecord() {
    // A record split by a line break is joined; a piece that is no record is skipped.
    test::WriteFile(LogFilePath(), "d1,p1,l1\r\nd2,p2\n,l2\r\nbroken\r\nd3,p3,l3\r\n");
    Window w;
    w.form->tabLogShow();
    // `d2,p2` and `,l2` stand on two lines and together make one record of three fields. `broken`
    // has no comma and must not be joined to `d3,p3,l3`, or that record would be lost as well.
    QCOMPARE(RowTexts(*Control<QTreeWidget>(*w.form, "lvLog")), (QStringList{"d1|p1|l1", "d2|p2|l2", "d3|p3|l3"}));
    QCOMPARE(w.dialogs.records.size(), size_t(0));   // nothing reported
}

void ToolsTest::noLogFileKeepsTheRows() {
    test::WriteFile(LogFilePath(), "d1,p1,l1\r\n");
    Window w;
    w.form->tabLogShow();
    fs::remove(LogFilePath());
    // The rows come from the first showing. A missing file is not taken as an empty history, so
    // nothing clears the list.
    w.form->tabLogShow();
    QCOMPARE(RowTexts(*Control<QTreeWidget>(*w.form, "lvLog")), QStringList{"d1|p1|l1"});
}

void ToolsTest::clearLogRemovesTheFileAndTheRows() {
    test::WriteFile(LogFilePath(), "d1,p1,l1\r\nd2,p2,l2\r\n");
    Window w;
    w.form->tabLogShow();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 2);
    // Closing into the tray depends on there being one, which a test machine may lack, so the
    // answer is fixed instead of asked from the system.
    w.form->SetTrayAvailability([] { return true; });   // Cancel hides the window into it
    w.form->show();
    w.form->btnClearLogClick();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 0);
    // Kept aside while the window is open, so Undo can bring it back; shown again, still empty.
    w.form->tabLogShow();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 0);
    w.form->AdvGlowButton3Click();   // the window closes (into the tray)
    QVERIFY(!fs::exists(LogFilePath()));
    // With the file gone, showing the tab leaves the list as it is, so this checks that the rows
    // were really dropped earlier. It must not create a new log either.
    w.form->tabLogShow();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 0);
    QVERIFY(!fs::exists(LogFilePath()));
    QCOMPARE(w.dialogs.records.size(), size_t(0));   // no question, no message
}

// Both ways out must carry out a pending clear: `cancel` presses the button that hides the window,
// `end` destroys the window while it is still open.
void ToolsTest::clearLogCanBeUndoneUntilTheWindowCloses_data() {
    QTest::addColumn<QString>("closing");   // how the window goes away after Undo or without it
    QTest::newRow("into the tray") << "cancel";
    QTest::newRow("program ends with the window open") << "end";
}

void ToolsTest::clearLogCanBeUndoneUntilTheWindowCloses() {
    QFETCH(QString, closing);
    test::WriteFile(LogFilePath(), "d1,p1,l1\r\nd2,p2,l2\r\n");
    // On the heap, so that the `end` row can destroy it in the middle of the test. The form's
    // controls go with it, and `undo` must not be used after that.
    auto w = std::make_unique<Window>();
    w->form->SetTrayAvailability([] { return true; });
    w->form->show();
    w->form->tabLogShow();
    auto* undo = Control<QPushButton>(*w->form, "btnUndoClear");
    // Asks whether the button would show if its page did. Plain isVisible() would be false
    // whenever another page is in front, and so would prove nothing.
    QVERIFY(!undo->isVisibleTo(Control<QWidget>(*w->form, "tabLog")));
    Control<QPushButton>(*w->form, "btnClearLog")->click();
    QVERIFY(undo->isVisibleTo(Control<QWidget>(*w->form, "tabLog")));
    // While a clear waits to be carried out, Clear Log is off and Undo takes its place.
    QVERIFY(!Control<QPushButton>(*w->form, "btnClearLog")->isEnabled());
    undo->click();
    QCOMPARE(RowTexts(*Control<QTreeWidget>(*w->form, "lvLog")), (QStringList{"d1|p1|l1", "d2|p2|l2"}));
    QVERIFY(!undo->isVisibleTo(Control<QWidget>(*w->form, "tabLog")));
    // Undone, the window closes: nothing is deleted.
    w->form->AdvGlowButton3Click();
    QVERIFY(fs::exists(LogFilePath()));
    // Cleared again and not undone: gone once the window closes or the program ends.
    w->form->ShowFromTray();
    // click() does nothing on a disabled button, so this step also needs Clear Log to have been
    // enabled again since the first clear.
    Control<QPushButton>(*w->form, "btnClearLog")->click();
    // The clear is pending again and the file is still there; what removes it must be the closing
    // below.
    QVERIFY(fs::exists(LogFilePath()));
    if (closing == QStringLiteral("cancel")) {
        w->form->AdvGlowButton3Click();
    } else {
        w.reset();
    }
    QVERIFY(!fs::exists(LogFilePath()));
}

// A service that serves the history (the package keeps the log in its own folder): the tab shows
// its rows and Clear Log asks it, whatever lies beside the program.
void ToolsTest::theServiceKeepsTheHistoryWhereItServesIt() {
    test::FakeControlServer service;
    // The replies are fixed in advance: two rows for the history and an OK for the clear. The
    // second row has an IPv6 address, whose colons must come through untouched.
    service.SetReply("GetHistoryLog", {"2", "d1,203.0.113.5,l1", "d2,2001:db8::7,l2"});
    service.SetReply("ClearHistoryLog", {"1", "OK"});
    // A decoy with a row of its own. If the form read or deleted the file beside the program while
    // the service serves the history, this row would show up or the file would be missing at the
    // end.
    test::WriteFile(LogFilePath(), "beside,192.0.2.1,l0\r\n");
    Window w(service.ClientOptions());
    w.form->SetTrayAvailability([] { return true; });
    w.form->show();
    w.form->tabLogShow();
    QCOMPARE(RowTexts(*Control<QTreeWidget>(*w.form, "lvLog")), (QStringList{"d1|203.0.113.5|l1", "d2|2001:db8::7|l2"}));
    w.form->btnClearLogClick();
    QCOMPARE(Control<QTreeWidget>(*w.form, "lvLog")->topLevelItemCount(), 0);
    // The clear is put off with the service just as with a file. Sent at once, it could not be
    // taken back by Undo.
    QCOMPARE(service.Count("ClearHistoryLog"), 0);   // not before the window closes
    w.form->AdvGlowButton3Click();
    QCOMPARE(service.Count("ClearHistoryLog"), 1);
    QVERIFY(fs::exists(LogFilePath()));  // not the service's log: left alone
}

void ToolsTest::printLogPrintsTheRowsToTheChosenPrinter() {
    test::WriteFile(LogFilePath(), "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n"
                                   "12/15/2014 8:00:01 AM,198.51.100.7,192.168.1.21\r\n");
    Window w;
    w.form->tabLogShow();
    const fs::path pdf = workDir_->path() / "log.pdf";
    // Stands in for the user's choice in the printer dialog by sending the output to a PDF file,
    // which can be read back. It refers to `pdf`, so that path must outlive the clicks below.
    w.dialogs.onChoosePrinter = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(ToQString(pdf.string()));
    };
    // The scripted answer false is a cancelled dialog. This case runs first, while no PDF exists
    // yet, so a file found here could come from nothing else.
    w.dialogs.printerAnswers = {false};
    w.form->btnPrintLogClick();
    QVERIFY(!fs::exists(pdf));   // cancelled: nothing printed

    w.dialogs.printerAnswers = {true};
    w.form->btnPrintLogClick();
    QCOMPARE(w.dialogs.Count(Kind::Error), 0);
    QVERIFY(fs::exists(pdf));
    std::string text;
    // Needs the pdftotext tool on the machine; when it cannot run or fails, the test fails here.
    // The -layout option keeps the columns of a row on one line.
    QCOMPARE(test::RunCommand({"pdftotext", "-layout", pdf.string(), "-"}, &text), 0);
    for (const char* expected : {"Corvane - IP Address Change Log", "Date", "Public IP", "Local IP",
                                 "12/14/2014 3:07:09 PM", "203.0.113.5", "198.51.100.7", "192.168.1.21"}) {
        QVERIFY2(text.find(expected) != std::string::npos, (std::string(expected) + " missing in:\n" + text).c_str());
    }
    // The first record has to be printed above the second. Both addresses were found in the loop
    // before, so neither position can be the `not found` value.
    QVERIFY(text.find("203.0.113.5") < text.find("198.51.100.7"));
}

// ---- Run program -------------------------------------------------------------------------

void ToolsTest::testProgramOpensOnlyAnExistingFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("opens");
    QTest::newRow("existing document") << "document.txt" << true;
    QTest::newRow("a folder") << "." << false;
    QTest::newRow("empty box") << "" << false;
    QTest::newRow("path with parameters") << "document.txt --flag" << false;
    QTest::newRow("missing file") << "missing.txt" << false;
}

void ToolsTest::testProgramOpensOnlyAnExistingFile() {
    QFETCH(QString, path);
    QFETCH(bool, opens);
    test::WriteFile(workDir_->path() / "document.txt", "text");
    Window w;
    Control<QLineEdit>(*w.form, "txtProgram")->setText(path);
    w.form->btnTestProgramClick();
    if (opens) {
        // The box holds a relative name, yet the opener is given a file URL with the full path, so
        // it does not depend on the folder it is started from.
        QCOMPARE(w.dialogs.Texts(Kind::OpenUrl),
                 QStringList{QUrl::fromLocalFile(ToQString((workDir_->path() / "document.txt").string())).toString()});
        QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    } else {
        QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Error: Program path is not correct.")});
        QCOMPARE(w.dialogs.Count(Kind::OpenUrl), 0);
    }
}

void ToolsTest::withoutAnOpenerTheAddressIsShown() {
    test::WriteFile(workDir_->path() / "document.txt", "text");
    Window w;
    // Requests to open something are still recorded, but each one is answered as if no browser or
    // opener had been found.
    w.dialogs.openerFound = false;
    Control<QLineEdit>(*w.form, "txtProgram")->setText(QStringLiteral("document.txt"));
    w.form->btnTestProgramClick();
    w.form->Help2Click();
    const QString lead = QStringLiteral("No web browser or file opener was found on this computer. Open this by hand:\n");
    const QStringList urls = w.dialogs.Texts(Kind::OpenUrl);
    QCOMPARE(urls.size(), 2);
    // A local file is shown as a plain path rather than a file URL, a web address as it is. What
    // the help command opens is not fixed here: its expected text is worked out from the recorded
    // URL, whichever kind it is.
    QCOMPARE(w.dialogs.Texts(Kind::Message),
             (QStringList{lead + ToQString((workDir_->path() / "document.txt").string()),
                          lead + (QUrl(urls[1]).isLocalFile() ? QUrl(urls[1]).toLocalFile() : urls[1])}));
}

void ToolsTest::selectProgramFillsThePath() {
    Window w;
    Control<QLineEdit>(*w.form, "txtProgram")->setText(QStringLiteral("/old/path"));
    // The setText() above may have enabled Apply. Switched off here, it tells a cancelled choice
    // from a made one.
    Control<QPushButton>(*w.form, "btnApply")->setEnabled(false);
    // One answer for each click: nullopt is a cancelled dialog, which must change neither the path
    // nor Apply, then comes a chosen file, which must change both.
    w.dialogs.fileAnswers = {std::nullopt, QStringLiteral("/usr/bin/env")};
    w.form->btnSelectProgramClick();
    QCOMPARE(Control<QLineEdit>(*w.form, "txtProgram")->text(), QStringLiteral("/old/path"));
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    w.form->btnSelectProgramClick();
    QCOMPARE(Control<QLineEdit>(*w.form, "txtProgram")->text(), QStringLiteral("/usr/bin/env"));
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
}

// Both pages are part of the pager from the start, just with their tabs hidden, so indexOf() finds
// them before and after. The log page is checked too, since showing the two must not hide another.
void ToolsTest::hiddenTabsCanBeShownForTesting() {
    Window w;
    QTabWidget& pager = *Control<QTabWidget>(*w.form, "AdvOfficePager1");
    for (QWidget* page : {Control<QWidget>(*w.form, "tabRunProgram"), Control<QWidget>(*w.form, "tabFTP")}) QVERIFY(!pager.isTabVisible(pager.indexOf(page)));
    w.form->ShowHiddenTabs();
    for (QWidget* page : {Control<QWidget>(*w.form, "tabRunProgram"), Control<QWidget>(*w.form, "tabFTP")}) QVERIFY(pager.isTabVisible(pager.indexOf(page)));
    QVERIFY(pager.isTabVisible(pager.indexOf(Control<QWidget>(*w.form, "tabLog"))));
}

// ---- FTP page upload --------------------------------------------------------------------

namespace {
// Uses the page from the source tree that is packaged, so its real placeholders are tested.
// copy_file throws when the target exists, so call this once per work folder.
void PutTestPage(const fs::path& folder) {
    fs::copy_file(test::SourceDir() / "packaging/corvane.html", folder / "corvane.html");
}
// The port goes through the environment and not through a box of the form, so this has to run
// before the upload. `host` can be replaced to make resolving fail while the login stays right.
void FtpSettings(Window& w, const test::FtpTestServer& ftp, const QString& host = QStringLiteral("127.0.0.1")) {
    ::setenv("CORVANE_FTP_PORT", std::to_string(ftp.port()).c_str(), 1);
    Control<QLineEdit>(*w.form, "txtFTPHost")->setText(host);
    Control<QLineEdit>(*w.form, "txtFTPUsername")->setText(ToQString(ftp.user()));
    Control<QLineEdit>(*w.form, "txtFTPPassword")->setText(ToQString(ftp.password()));
}
const QString kUploaded = QStringLiteral("Success: The page \"corvane.html\" has been \r\nuploaded to your FTP directory.");
}  // namespace

void ToolsTest::uploadSendsThePageWithThePlaceholdersReplaced() {
    test::FtpTestServer ftp;
    PutTestPage(workDir_->path());
    Window w;
    FtpSettings(w, ftp);
    Control<QLineEdit>(*w.form, "Edit1")->setText(QStringLiteral("other.html"));   // neither box has any effect
    Control<QLineEdit>(*w.form, "Edit2")->setText(QStringLiteral("/elsewhere"));

    w.form->btnUploadTestPageClick();

    QCOMPARE(w.dialogs.Count(Kind::Error), 0);
    const QStringList messages = w.dialogs.Texts(Kind::Message);
    // Every stage of the transfer is a message of its own, and the whole list is compared: a
    // missing, extra or swapped stage fails the test. The success text comes after the connection
    // is closed.
    const QStringList expected = {
        "Resolving host name 127.0.0.1.",
        "Connecting to 127.0.0.1 port " + QString::number(ftp.port()) + ".",
        "Connected.",
        "Transfer started.",
        "Transfer complete.",
        "Disconnecting.",
        "Disconnected.",
        kUploaded,
    };
    QCOMPARE(messages, expected);
    const std::string uploaded = test::ReadFile(ftp.home() / "corvane.html");
    // The local page is compared after the upload, and the values are looked for in the uploaded
    // one. As both are equal, the form must have written the values into the local file as well,
    // not just into what it sent.
    QCOMPARE(uploaded, test::ReadFile(workDir_->path() / "corvane.html"));
    for (const char* value : {"TESTBOX", "203.0.113.5", "192.168.1.20"})
        QVERIFY2(uploaded.find(value) != std::string::npos, value);
    // `[[` opens a placeholder, so none may be left over, not even one that this test does not
    // name.
    QVERIFY2(uploaded.find("[[") == std::string::npos, uploaded.c_str());
    QVERIFY(!fs::exists(ftp.home() / "other.html"));
}

void ToolsTest::aSecondUploadSendsTheFirstValues() {
    test::FtpTestServer ftp;
    PutTestPage(workDir_->path());
    Window w;
    FtpSettings(w, ftp);
    w.form->btnUploadTestPageClick();
    w.form->PublicIP = "198.51.100.99";
    // Drops the first upload's records; otherwise its success message could pass for the second
    // one's.
    w.dialogs.Clear();
    w.form->btnUploadTestPageClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message).last(), kUploaded);
    const std::string uploaded = test::ReadFile(ftp.home() / "corvane.html");
    QVERIFY(uploaded.find("203.0.113.5") != std::string::npos);
    QVERIFY(uploaded.find("198.51.100.99") == std::string::npos);
}

void ToolsTest::uploadToAnUnknownHostShowsTheFailure() {
    test::FtpTestServer ftp;
    PutTestPage(workDir_->path());
    Window w;
    // The .invalid domain is reserved and does not resolve, so the failure is the same on any
    // machine. The server runs but is never reached.
    FtpSettings(w, ftp, QStringLiteral("nonexistent.invalid"));
    w.form->btnUploadTestPageClick();
    const QStringList messages = w.dialogs.Texts(Kind::Message);
    // Two messages: the attempt to resolve and its failure. No later stage, no success text, and
    // the failure comes as a message and not as an error box.
    QVERIFY2(messages.size() == 2, qPrintable(messages.join(" / ")));
    QCOMPARE(messages[0], QStringLiteral("Resolving host name nonexistent.invalid."));
    QVERIFY2(messages[1].contains(QStringLiteral("Could not resolve host: nonexistent.invalid")), qPrintable(messages[1]));
    QVERIFY(!messages.contains(kUploaded));
    QCOMPARE(w.dialogs.Count(Kind::Error), 0);
}

// The work folder is left without a page on purpose. Since even the first message about resolving
// the host is absent, the page must be read before a connection is tried.
void ToolsTest::uploadWithoutTheTestPageShowsTheErrorAndConnectsNowhere() {
    test::FtpTestServer ftp;
    Window w;
    FtpSettings(w, ftp);
    w.form->btnUploadTestPageClick();
    const QStringList errors = w.dialogs.Texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(QStringLiteral("corvane.html")), qPrintable(errors[0]));
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QVERIFY(!fs::exists(ftp.home() / "corvane.html"));
    // The failed upload must not leave an empty page behind, on the server or here, as a later
    // upload would then send that.
    QVERIFY(!fs::exists(workDir_->path() / "corvane.html"));
}

// The log lives beside the program. So that parallel runs and the service's own tests never
// share it, the test copies itself into a private folder and runs from there.
int main(int argc, char** argv) {
    if (std::getenv(kRelocatedVariable) == nullptr) {
        // Lives until this block returns, which is after the wait for the child, so the copy and
        // the log beside it stay in place for the whole run and are deleted afterwards.
        test::TempDir programDir;
        const fs::path copy = programDir / ProgramPath().filename().string();
        fs::copy_file(ProgramPath(), copy);
        test::Process::Options options;
        // The copy takes the place of argv[0], and the loop hands on the rest from index 1, so
        // choosing single tests on the command line still works in the child.
        options.args = {copy.string()};
        for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
        options.env[kRelocatedVariable] = "1";
        test::Process child(options);
        const auto code = child.Wait(std::chrono::minutes(9));
        // The child's exit code becomes this program's own. If there is none, as when the nine
        // minutes run out, the run counts as failed instead of passing.
        return code.value_or(1);
    }
    // Created just in the child; the first process starts the copy and waits without needing a
    // display.
    QApplication app(argc, argv);
    ToolsTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tools_test.moc"
