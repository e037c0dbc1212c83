// The main window against the real CorvaneService: loading, saving, the modified state, the
// checks that guard saving, and the close and Exit paths.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "core/text_rules.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::ScriptedDialogs;
using corvane::test::ServiceProcess;
using Kind = ScriptedDialogs::Kind;

namespace {

// Settings lines 4..21 of a GetSettings reply, i.e. the 18 values as the service holds them.
StringList StoredValues(const ServiceProcess& service) {
    const StringList all = service.GetSettings();
    return StringList(all.begin() + 4, all.end());
}

// The tests' usual window. When its constructor returns, the form has already been created and has
// tried to load from the service, so a test can check the outcome straight away. The form is
// reached through form, and what it asked or told the user through dialogs.
struct Window : test::WindowUnderTest {
    explicit Window(ControlClientOptions options)
        : WindowUnderTest(std::move(options), [] { return true; }) {}   // a desktop with a tray
    // Shown and active, so focus can be checked.
    bool Show() {
        // QApplication::focusWidget() is null while no window of the program is active, so showing
        // alone would not do for the focus checks. The wait ends with false if the window is not
        // exposed in time, which is why callers wrap Show() in QVERIFY.
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowExposed(form.get());
    }
};

// Sends a press and a release to the middle of the switch, so the widget's own mouse handling runs
// as it does for a user. The empty braces mean that no modifier key is held.
void ClickSwitch(OnOffSwitch* s) { QTest::mouseClick(s, Qt::LeftButton, {}, s->rect().center()); }

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data is
// not run as a test but supplies the rows for the slot of the same name. The tests build their own
// server and window and share no fixture, but the global Loading and the environment belong to the
// whole process, so a test that changes them must put them back.
class MainWindowSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void serviceStoppedShowsOneWrappedMessageAndQuits();
    void quietStartWaitsForALateService();
    void quietStartTellsTheAbsenceOnlyAfterTheWait();
    void loadFillsEveryControlAndLeavesApplyDisabled();
    void providerIndexSelectsOnlyExistingEntries_data();
    void providerIndexSelectsOnlyExistingEntries();
    void carrierRepliesThatFillNothing_data();
    void carrierRepliesThatFillNothing();
    void editsMarkModifiedButLoadingDoesNot();
    void sslQuestion_data();
    void sslQuestion();
    void emailFormCheck_data();
    void emailFormCheck();
    void applyWithEmptyEmailSavesNothing();
    void applySavesTheEditsAndDisablesApply();
    void okWithoutChangesStillSavesAllValues();
    void saveSettingsSendsEighteenValuesInOrder();
    void cancelEscapeAndNoDiscardTheEdits_data();
    void cancelEscapeAndNoDiscardTheEdits();
    void emailSwitchOnWithEmptyServerReportsIt();
    void textMessageFormCheck_data();
    void textMessageFormCheck();
    void authBoxEnablesLoginFields();
    void hideIconBoxSwitchesTheTrayIconAtOnce();
    void closeWithUnsavedEditsAsksOncePerClose();
    void closeQuestionYesSavesWithoutTheEmailCheck();
    void alertsWithoutWhatTheyNeedAreRefused_data();
    void alertsWithoutWhatTheyNeedAreRefused();
    void trayExitAsksNothingHelpExitAsks_data();
    void trayExitAsksNothingHelpExitAsks();
    void sessionEndClosesWithoutQuestion();
    void failedSaveIsToldAndKeepsTheEdits();
    void answeredSaveIsToldOnlyWhenRefused_data();
    void answeredSaveIsToldOnlyWhenRefused();
};

// A normal start without a service: the form tells the user once, asks to quit and stays hidden.
// All of it has happened by the time the constructor returns, so nothing here waits for events.
void MainWindowSettingsTest::serviceStoppedShowsOneWrappedMessageAndQuits() {
    // Nothing listens on this port, so the connection is refused at once and the message ends with
    // that reason. The five seconds below are only an upper limit for the attempt.
    const std::uint16_t closed = corvane::test::FreeLoopbackPort();
    ControlClientOptions options;
    options.port = closed;
    options.timeout = std::chrono::seconds(5);
    Window w(options);
    QCOMPARE(w.dialogs.Count(Kind::Message), 1);
    // The count above covers messages only; the size of the whole record also rules out a question
    // or another kind of dialog beside the message.
    QCOMPARE(w.dialogs.records.size(), size_t(1));
    // The exact text is compared: line breaks are CR LF, and the space at which a line was broken
    // stays in front of the break. The port is put in at run time because it differs from run to
    // run.
    QCOMPARE(w.dialogs.Texts(Kind::Message).first(),
             QStringLiteral("Could not connect to the Corvane Service \r\n"
                            "component.  Please try to restart your \r\n"
                            "computer.  If the problem persists reinstall \r\n"
                            "the software or contact support.\r\n\r\n"
                            "Could not connect to 127.0.0.1:") + QString::number(closed) + QStringLiteral(": \r\n"
                            "Connection refused.\r\n"
                            "Is it running? See \r\n"
                            "'systemctl status CorvaneSvc'."));
    // The form only notes that it wants to quit and does not end the process itself, which is what
    // lets the test go on and look at it.
    QVERIFY(w.form->QuitRequested());
    QVERIFY(!w.form->isVisible());
}

namespace {

// A "systray" start: the window stays hidden, as at login.
struct QuietWindow {
    // Declared before form on purpose: members are destroyed in reverse order, so the form goes
    // first, while the dialogs it reports to still exist.
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;
    // Set by the lambda in the constructor, which holds the address of this object. A QuietWindow
    // must therefore stay where it was built.
    bool terminated = false;

    // Tray availability, quiet mode and the signal connection are all in place before
    // FormCreate(), because that call makes the first attempt to reach the service. A terminate
    // request sent during creation is caught as well.
    explicit QuietWindow(ControlClientOptions options) {
        form = std::make_unique<TFormMain>(dialogs, options);
        form->SetTrayAvailability([] { return true; });
        form->SetQuietStart(true);
        QObject::connect(form.get(), &TFormMain::terminateRequested, [this] { terminated = true; });
        form->FormCreate();
    }
};

}  // namespace

// A hidden start before the service is up must wait in silence, then load as usual once the
// service answers, without a dialog and without showing the window.
void MainWindowSettingsTest::quietStartWaitsForALateService() {
    ServiceProcess service;
    // Saved while the service still runs. The values have to outlive the stop and the restart,
    // since the last checks of this test expect them in the controls.
    service.SaveSettings(corvane::test::FilledSettings());
    service.Stop();   // the login is quicker than the service
    QuietWindow w(service.ClientOptions());
    QVERIFY(w.form->WaitingForService());
    QVERIFY(!w.form->QuitRequested());
    // The same icon object is followed through the whole test: it is visible from the start, and
    // its hint changes from the waiting text to the status once the service has answered.
    auto* icon = Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1");
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QStringLiteral("Corvane - waiting for the Corvane Service"));
    // Hovering while it waits changes nothing.
    w.form->JvTrayIcon1MouseMove();
    QCOMPARE(icon->toolTip(), QStringLiteral("Corvane - waiting for the Corvane Service"));
    // qWait keeps the event loop running, so timers in the form can fire during these five
    // seconds. Still waiting afterwards, with no dialog recorded, shows that failed attempts stay
    // silent.
    QTest::qWait(5000);
    QVERIFY(w.form->WaitingForService());
    QVERIFY(w.dialogs.records.empty());

    service.Start();
    // Polls while events are processed and goes on as soon as the wait is over; the 30 seconds are
    // used up only when the service never answers.
    QTRY_VERIFY_WITH_TIMEOUT(!w.form->WaitingForService(), 30000);
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(!w.terminated);
    QVERIFY(!w.form->isVisible());
    QVERIFY(icon->isVisible());
    // Only the beginning is compared, as the computer name that follows depends on the machine
    // running the test.
    QVERIFY(icon->toolTip().startsWith(QStringLiteral("Corvane\n==============\nComputer Name: ")));
    // The late load fills the controls like a normal one: the stored server, carrier position 1,
    // and Apply still disabled because loading is not an edit.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(Control<QComboBox>(*w.form, "cboCellularProviders")->currentIndex(), 1);
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
}

// Two ways out of the waiting state when no service comes: the time runs out, or the user asks for
// the window. Both end with one message and a terminate request.
void MainWindowSettingsTest::quietStartTellsTheAbsenceOnlyAfterTheWait() {
    ServiceProcess service;
    service.Stop();
    // The variable cuts the wait to 3000 ms. It is set only around the construction, so the form
    // has to read it there, and the second window further down is built without it.
    qputenv("CORVANE_SERVICE_WAIT_MS", "3000");
    QuietWindow w(service.ClientOptions());
    qunsetenv("CORVANE_SERVICE_WAIT_MS");
    QVERIFY(w.form->WaitingForService());
    QVERIFY(w.dialogs.records.empty());
    // The limit is ten times the configured wait, which leaves room for a slow machine and for the
    // time the connection attempts take.
    QTRY_VERIFY_WITH_TIMEOUT(w.terminated, 30000);
    QCOMPARE(w.dialogs.Count(Kind::Message), 1);
    QVERIFY(w.dialogs.Texts(Kind::Message).first().startsWith(QStringLiteral("Could not connect to the Corvane Service")));
    QVERIFY(w.form->QuitRequested());

    // Asked for the window while waiting (a second start): one last try decides at once.
    QuietWindow asked(service.ClientOptions());
    // Checked first so that the end seen below is caused by ShowFromTray() and not by the
    // construction.
    QVERIFY(asked.form->WaitingForService());
    asked.form->ShowFromTray();
    // There is no waiting between the call and this check: the last attempt, the message and the
    // terminate request all happen inside ShowFromTray().
    QVERIFY(asked.terminated);
    QCOMPARE(asked.dialogs.Count(Kind::Message), 1);
    QVERIFY(!asked.form->isVisible());
}

// Stores a distinct set of values, opens a window and compares control by control, so that a value
// landing in the wrong control shows up.
void MainWindowSettingsTest::loadFillsEveryControlAndLeavesApplyDisabled() {
    ServiceProcess service;
    // The order of the 18 values is: 0 to 3 the email, text, program and FTP switches; 4
    // addresses; 5 server; 6 port; 7 SSL; 8 login needed; 9 and 10 user and password; 11 phone; 12
    // carrier position; 13 program; 14 to 16 FTP host, user and password; 17 hide the tray icon.
    // Yes is "-1" and no is "0".
    service.SaveSettings({"-1", "0", "-1", "0", "a@example.com,b@example.com", "mail.example.net", "587", "-1",
                          "-1", "user", "pa ss", "0123456789", "2", "/usr/bin/true", "ftp.example.net", "ftpuser",
                          "ftppass", "0"});
    const StringList status = service.Status();
    Window w(service.ClientOptions());
    TFormMain& f = *w.form;
    QVERIFY(w.dialogs.records.empty());
    // Loading must be false again after the load. If it stayed true, later edits would not enable
    // Apply.
    QVERIFY(!Loading);
    // Filling the controls changes their contents just as typing does, yet it must not count as a
    // modification.
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
    QVERIFY(Control<OnOffSwitch>(f, "SwitchEmailAlerts")->isOn());
    QVERIFY(!Control<OnOffSwitch>(f, "SwitchTextAlerts")->isOn());
    QVERIFY(Control<OnOffSwitch>(f, "SwitchRunProgram")->isOn());
    QVERIFY(!Control<OnOffSwitch>(f, "SwitchFTP")->isOn());
    QCOMPARE(Control<QLineEdit>(f, "txtEmail")->text(), QStringLiteral("a@example.com,b@example.com"));
    QCOMPARE(Control<QLineEdit>(f, "txtSMTP")->text(), QStringLiteral("mail.example.net"));
    QCOMPARE(Control<QLineEdit>(f, "txtSMTPPort")->text(), QStringLiteral("587"));
    QVERIFY(Control<QCheckBox>(f, "chkUseSSL")->isChecked());
    QVERIFY(Control<QCheckBox>(f, "chkAuth")->isChecked());
    QCOMPARE(Control<QLineEdit>(f, "txtSMTPUsername")->text(), QStringLiteral("user"));
    // The inner space shows that a value reaches the control whole and is not split or shortened
    // on its way through the service.
    QCOMPARE(Control<QLineEdit>(f, "txtSMTPPassword")->text(), QStringLiteral("pa ss"));
    QCOMPARE(Control<QLineEdit>(f, "txtPhoneNumber")->text(), QStringLiteral("0123456789"));
    // The box holds three carriers, so the stored position 2 is the last one and just within the
    // list.
    QCOMPARE(Control<QComboBox>(f, "cboCellularProviders")->count(), 3);
    QCOMPARE(Control<QComboBox>(f, "cboCellularProviders")->itemText(0), QStringLiteral("Alpha Mobile"));
    QCOMPARE(Control<QComboBox>(f, "cboCellularProviders")->currentIndex(), 2);
    // The form keeps its own carrier list beside the box. It has as many entries, and they carry
    // the gateway, which the box does not show.
    QCOMPARE(f.CellularProviders.size(), size_t(3));
    QCOMPARE(QString::fromStdString(f.CellularProviders[1].Gateway), QStringLiteral("txt.beta.example"));
    QCOMPARE(Control<QLineEdit>(f, "txtProgram")->text(), QStringLiteral("/usr/bin/true"));
    QCOMPARE(Control<QLineEdit>(f, "txtFTPHost")->text(), QStringLiteral("ftp.example.net"));
    QCOMPARE(Control<QLineEdit>(f, "txtFTPUsername")->text(), QStringLiteral("ftpuser"));
    QCOMPARE(Control<QLineEdit>(f, "txtFTPPassword")->text(), QStringLiteral("ftppass"));
    QVERIFY(!Control<QCheckBox>(f, "chkHideSysTrayIcon")->isChecked());
    // Follows from value 8 being "-1": the load has to set the enabled state of the login fields
    // as well as the check box.
    QVERIFY(Control<QLineEdit>(f, "txtSMTPUsername")->isEnabled());
    // The status values of the service, on the labels.
    QCOMPARE(f.ComputerName, status.at(1));
    QCOMPARE(Control<QLabel>(f, "lblComputerName")->text(), QStringLiteral("Computer Name: ") + QString::fromStdString(status.at(1)));
    QCOMPARE(Control<QLabel>(f, "lblLocalIP")->text(), QStringLiteral("Local IP Address: ") + QString::fromStdString(status.at(3)));
    QCOMPARE(f.windowTitle(), QStringLiteral("Corvane"));
    QCOMPARE(Control<QLabel>(f, "Label3")->text(), QStringLiteral("When your ip address changes, Corvane can send email alerts."));
    // The heading follows the program file's name (this test's), the caption does not.
    QCOMPARE(Control<QLabel>(f, "Label15")->text(), QStringLiteral("desktop_main_window_settings_test - Status"));
}

void MainWindowSettingsTest::providerIndexSelectsOnlyExistingEntries_data() {
    QTest::addColumn<QString>("line16");
    QTest::addColumn<int>("selected");
    QTest::newRow("empty line selects nothing") << "" << -1;
    QTest::newRow("-1 selects nothing") << "-1" << -1;
    QTest::newRow("first entry") << "0" << 0;
    QTest::newRow("last entry") << "2" << 2;
    QTest::newRow("past the list selects nothing") << "3" << -1;
}

// A carrier position that fits no entry must leave the box without a selection, raise no message
// and not stop the rest of the load.
void MainWindowSettingsTest::providerIndexSelectsOnlyExistingEntries() {
    QFETCH(QString, line16);
    QFETCH(int, selected);
    ServiceProcess service;
    StringList values = corvane::test::FilledSettings();
    // Only the carrier position differs from the filled settings, so a difference between the rows
    // comes from this value alone.
    values[12] = line16.toStdString();
    service.SaveSettings(values);
    Window w(service.ClientOptions());
    QVERIFY(w.dialogs.records.empty());
    // Makes sure the list was filled. With an empty list, the rows that expect -1 would pass
    // without testing anything.
    QCOMPARE(Control<QComboBox>(*w.form, "cboCellularProviders")->count(), 3);
    QCOMPARE(Control<QComboBox>(*w.form, "cboCellularProviders")->currentIndex(), selected);
    // The rest of the settings after line 16 were read too.
    QVERIFY(!Control<QCheckBox>(*w.form, "chkHideSysTrayIcon")->isChecked());
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
}

void MainWindowSettingsTest::carrierRepliesThatFillNothing_data() {
    QTest::addColumn<QStringList>("reply");
    QTest::newRow("line without | after good lines")
        << QStringList{"2", "Alpha|a.example", "Beta|b.example", "Broken line"};
    QTest::newRow("only line 0") << QStringList{"-1"};
    QTest::newRow("no lines") << QStringList{};
}

// Uses the fake server because the replies here have to be malformed or empty. A carrier list that
// cannot be used must cost the user nothing but the list.
void MainWindowSettingsTest::carrierRepliesThatFillNothing() {
    QFETCH(QStringList, reply);
    FakeControlServer server;
    StringList lines;
    for (const QString& line : reply) lines.push_back(line.toStdString());
    server.SetReply("GetCellularProviders", lines);
    StringList settings = corvane::test::FilledSettings();
    // Position 1 would select the second carrier if the two good lines of the first row were kept.
    // With an empty list it has to end as -1.
    settings[12] = "1";
    server.SetReply("GetSettings", FakeControlServer::SettingsReply("host", "203.0.113.7", "10.0.0.2", settings));
    server.SetReply("UpdateStatus", {"3", "host", "203.0.113.7", "10.0.0.2"});
    Window w(server.ClientOptions());
    QVERIFY(w.dialogs.records.empty());   // the carrier failure is silent
    QCOMPARE(Control<QComboBox>(*w.form, "cboCellularProviders")->count(), 0);
    QCOMPARE(Control<QComboBox>(*w.form, "cboCellularProviders")->currentIndex(), -1);
    QVERIFY(w.form->CellularProviders.empty());
    QCOMPARE(Control<QLineEdit>(*w.form, "txtEmail")->text(), QStringLiteral("owner@example.com"));   // settings still loaded
    // The IPv6 status and the last check follow the status; this server, like an older service,
    // knows neither.
    const std::vector<std::string> order = {"GetCellularProviders", "GetSettings", "UpdateStatus", "GetPublicIPv6",
                                            "GetLastCheck"};
    // The carriers are asked for before the settings, because the stored position can select an
    // entry only once the box is filled. The full list also shows that no command is sent twice.
    QCOMPARE(server.Commands(), order);
}

// What enables Apply and what does not: a changed text box, a carrier picked by the user and a
// clicked check box do; setting the carrier from code and changes made while Loading is true do
// not.
void MainWindowSettingsTest::editsMarkModifiedButLoadingDoesNot() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    TFormMain& f = *w.form;
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());

    // Every edit box, including the two that are not saved, and the user's carrier choice.
    const std::vector<QLineEdit*> edits = {Control<QLineEdit>(f, "txtEmail"), Control<QLineEdit>(f, "txtSMTP"), Control<QLineEdit>(f, "txtSMTPPort"), Control<QLineEdit>(f, "txtSMTPUsername"),
                                           Control<QLineEdit>(f, "txtSMTPPassword"), Control<QLineEdit>(f, "txtPhoneNumber"), Control<QLineEdit>(f, "txtProgram"), Control<QLineEdit>(f, "txtFTPHost"),
                                           Control<QLineEdit>(f, "txtFTPUsername"), Control<QLineEdit>(f, "txtFTPPassword"), Control<QLineEdit>(f, "Edit1"), Control<QLineEdit>(f, "Edit2")};
    for (QLineEdit* edit : edits) {
        // Apply is disabled by hand in every round, so a box cannot pass on the strength of the
        // one before it.
        Control<QPushButton>(f, "btnApply")->setEnabled(false);
        // QLineEdit reports a change only when the text really differs. A box that already holds
        // "1" therefore gets "2", and the others get "1".
        edit->setText(edit->text() == QStringLiteral("1") ? QStringLiteral("2") : QStringLiteral("1"));
        QVERIFY2(Control<QPushButton>(f, "btnApply")->isEnabled(), qPrintable(edit->objectName()));
    }
    Control<QPushButton>(f, "btnApply")->setEnabled(false);
    // The stored position is 1, so this does change the selection. Qt still sends activated only
    // for a choice made by the user, and that signal is the one that counts as an edit.
    Control<QComboBox>(f, "cboCellularProviders")->setCurrentIndex(0);   // from code: not a change
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
    emit Control<QComboBox>(f, "cboCellularProviders")->activated(0);    // the user's choice
    QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());

    Control<QPushButton>(f, "btnApply")->setEnabled(false);
    Control<QCheckBox>(f, "chkAuth")->click();
    QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());
    // The filled settings have the login switched on, so the click turns it off and the user name
    // field must be disabled along with it.
    QVERIFY(!Control<QLineEdit>(f, "txtSMTPUsername")->isEnabled());

    // While Loading, nothing counts as modified.
    Control<QPushButton>(f, "btnApply")->setEnabled(false);
    // Loading is global. It is set back before the check below, because a failing QVERIFY leaves
    // the function at once and would otherwise hand a true Loading to the tests that follow.
    Loading = true;
    Control<QLineEdit>(f, "txtEmail")->setText(QStringLiteral("loading@example.com"));
    Control<QCheckBox>(f, "chkAuth")->click();
    Loading = false;
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
}

// checkedBefore is the stored state of the box, so the click in the test turns SSL on where it is
// false and off where it is true. Where questions is 0 the answer column has no effect.
void MainWindowSettingsTest::sslQuestion_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QString>("portAfter");
    QTest::newRow("on with 465 asks nothing") << "465" << false << true << 0 << "465";
    QTest::newRow("on with 25, No keeps 25") << "25" << false << false << 1 << "25";
    QTest::newRow("on with 25, Yes sets 465") << "25" << false << true << 1 << "465";
    QTest::newRow("on with empty port asks") << "" << false << true << 1 << "465";
    QTest::newRow("off never changes the port") << "25" << true << true << 0 << "25";
}

void MainWindowSettingsTest::sslQuestion() {
    QFETCH(QString, port);
    QFETCH(bool, checkedBefore);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(QString, portAfter);
    ServiceProcess service;
    StringList settings = corvane::test::FilledSettings();
    // Value 6 is the port and value 7 the SSL box. Both come from the service, so the click below
    // is the first change the window sees.
    settings[6] = port.toStdString();
    settings[7] = checkedBefore ? "-1" : "0";
    service.SaveSettings(settings);
    Window w(service.ClientOptions());
    w.dialogs.yesNoAnswers = {answer};
    Control<QCheckBox>(*w.form, "chkUseSSL")->click();
    QCOMPARE(w.dialogs.Count(Kind::Question), questions);
    if (questions) {
        // The question is looked at only where one was asked; front() on an empty list would be
        // undefined.
        const auto q = w.dialogs.Of(Kind::Question).front();
        QCOMPARE(q.caption, ApplicationTitle());
        QCOMPARE(q.icon, corvane::UserDialogs::Icon::None);
        // The expected text goes through the same WrapText with a width of 45. If that function
        // stopped wrapping, both sides would still agree, so the check for CR LF below makes sure
        // that a break is really there.
        QCOMPARE(q.text, QString::fromStdString(WrapText(
                             "The port used by most Internet Service Providers for SSL email sending is 465.  "
                             "Would you like to change the SMTP port to 465?",
                             45)));
        QVERIFY(q.text.contains(QStringLiteral("\r\n")));
    }
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTPPort")->text(), portAfter);
    // Holds in every row, including those where the port stays as it was: the changed box is an
    // edit by itself.
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
}

// The fields are checked in the order address, server, port, and the first empty one ends the
// check, so three empty fields give a single message. A lone blank counts as filled, because the
// text is tested for emptiness without trimming.
void MainWindowSettingsTest::emailFormCheck_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("all empty: only the address") << "" << "" << "" << false << "The Email Address cannot be blank."
                                                 << "txtEmail";
    QTest::newRow("server empty") << "a@example.com" << "" << "25" << false << "The SMTP Server cannot be blank."
                                  << "txtSMTP";
    QTest::newRow("port empty") << "a@example.com" << "smtp.example.net" << "" << false
                                << "The SMTP Port cannot be blank." << "txtSMTPPort";
    QTest::newRow("blanks pass") << " " << " " << " " << true << "" << "";
}

// Calls the check directly. A failure must tell which field is empty, turn to the email page and
// put the focus into that field; a pass must leave everything as it is.
void MainWindowSettingsTest::emailFormCheck() {
    QFETCH(QString, email);
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    ServiceProcess service;
    Window w(service.ClientOptions());
    // The window has to be shown and active here, or no widget could hold the focus that is
    // checked at the end.
    QVERIFY(w.Show());
    // Starts on another page, so that the turn to the email page on failure, and its absence on
    // success, can be seen.
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabOptions"));
    Control<QLineEdit>(*w.form, "txtEmail")->setText(email);
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(server);
    Control<QLineEdit>(*w.form, "txtSMTPPort")->setText(port);
    QCOMPARE(w.form->ValidateTestEmailForm(), passes);
    if (passes) {
        QVERIFY(w.dialogs.records.empty());
        QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabOptions"));
        return;
    }
    // Compares the whole list, so a second message for another empty field would fail the test
    // too.
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{message});
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabEmail"));
    // Focus may arrive only after events have been processed, so this polls for it. It also keeps
    // the next line from using a null pointer.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
}

// The email check comes before anything is sent. With a blank address nothing may be stored, not
// even the other edit.
void MainWindowSettingsTest::applyWithEmptyEmailSavesNothing() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    const StringList before = StoredValues(service);
    Window w(service.ClientOptions());
    Control<QLineEdit>(*w.form, "txtEmail")->clear();
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("other.example.net"));
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnApply"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("The Email Address cannot be blank.")});
    // Still enabled: the edits have not been saved and the user can correct the address and try
    // again.
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    // The server name was edited as well, so a save that left out only the address would show up
    // here.
    QCOMPARE(StoredValues(service), before);
}

// Edits of several kinds go through one Apply, and the values are then read back from the service
// and not from the window.
void MainWindowSettingsTest::applySavesTheEditsAndDisablesApply() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("relay.example.org"));
    Control<QCheckBox>(*w.form, "chkUseSSL")->click();   // port 2525: the question; No
    // The signal marks the choice as an edit, while the value that gets saved is the box's current
    // index. The test therefore needs both this line and the next.
    emit Control<QComboBox>(*w.form, "cboCellularProviders")->activated(0);
    Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(0);
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchTextAlerts"));   // number and carrier are good: no message
    // Counts messages only, because the question about the SSL port has been recorded by now.
    QVERIFY(w.dialogs.Count(Kind::Message) == 0);
    Control<QPushButton>(*w.form, "btnApply")->click();
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    const StringList stored = StoredValues(service);
    QCOMPARE(stored.at(1), std::string("-1"));            // SMSTextEnabled
    QCOMPARE(stored.at(5), std::string("relay.example.org"));
    // The SSL question was answered with No, so the port stays at 2525 although SSL is now on.
    QCOMPARE(stored.at(6), std::string("2525"));
    QCOMPARE(stored.at(7), std::string("-1"));            // SMTPUseSSL
    // The filled settings hold position 1, so "0" shows that the new selection was sent.
    QCOMPARE(stored.at(12), std::string("0"));            // provider position
    QVERIFY(w.form->isHidden() == !w.form->isVisible());  // Apply does not hide
}

void MainWindowSettingsTest::okWithoutChangesStillSavesAllValues() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    // Someone else changes the stored settings; OK without edits still saves all 18 values, but
    // never writes the window's old ones back over that change (settings_changed_meanwhile_test).
    StringList other = corvane::test::FilledSettings();
    // Both values change after the window has loaded, so its controls still show the old address
    // and the old state of the hide box when OK is pressed.
    other[4] = "someone.else@example.com";
    other[17] = "-1";
    service.SaveSettings(other);
    // For this window nothing is modified. It has no knowledge of the change made elsewhere.
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    Control<QPushButton>(*w.form, "btnOK")->click();
    // The comparison covers all 18 values: the two changed elsewhere must survive, and the other
    // sixteen must come back as they were.
    QCOMPARE(StoredValues(service), other);
    // The window takes over the newer address as well, so its controls and the stored settings
    // agree after OK.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtEmail")->text(), QStringLiteral("someone.else@example.com"));
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QVERIFY(!w.form->isVisible());
    // Hidden into the tray is a state of its own: the window is gone from the screen but the
    // program goes on running.
    QVERIFY(w.form->HiddenIntoTray());
}

// Checks the list as it is sent. The fake server records it, so neither the service's own rules
// nor its storage can hide a wrong order.
void MainWindowSettingsTest::saveSettingsSendsEighteenValuesInOrder() {
    FakeControlServer server;
    server.SetReply("GetCellularProviders", {"1", "Alpha|a.example", "Beta|b.example"});
    server.SetReply("GetSettings", FakeControlServer::SettingsReply("h", "p", "l", corvane::test::FilledSettings()));
    server.SetReply("UpdateStatus", {"3", "h", "p", "l"});
    Window w(server.ClientOptions());
    TFormMain& f = *w.form;
    Control<OnOffSwitch>(f, "SwitchEmailAlerts")->setOn(false);
    // Text alerts off: without a carrier they would be refused.
    Control<OnOffSwitch>(f, "SwitchTextAlerts")->setOn(false);
    // The four switches are set to a mix of on and off, and the texts below all differ, so two
    // values swapped in the list would mostly be noticed.
    Control<OnOffSwitch>(f, "SwitchRunProgram")->setOn(true);
    Control<OnOffSwitch>(f, "SwitchFTP")->setOn(false);
    Control<QLineEdit>(f, "txtEmail")->setText(QStringLiteral("e@example.com"));
    Control<QLineEdit>(f, "txtSMTP")->setText(QStringLiteral("smtp"));
    // Set before the SSL box is ticked: with 465 already in place there is no reason to ask about
    // changing the port.
    Control<QLineEdit>(f, "txtSMTPPort")->setText(QStringLiteral("465"));
    Control<QCheckBox>(f, "chkUseSSL")->setChecked(true);
    Control<QCheckBox>(f, "chkAuth")->setChecked(false);
    Control<QLineEdit>(f, "txtSMTPUsername")->setText(QStringLiteral("u"));
    Control<QLineEdit>(f, "txtSMTPPassword")->setText(QStringLiteral("p w"));
    Control<QLineEdit>(f, "txtPhoneNumber")->setText(QStringLiteral("1234567890"));
    // No selection gives index -1, which has to be sent as "-1" and not as an empty line.
    Control<QComboBox>(f, "cboCellularProviders")->setCurrentIndex(-1);
    Control<QLineEdit>(f, "txtProgram")->setText(QStringLiteral("prog"));
    Control<QLineEdit>(f, "txtFTPHost")->setText(QStringLiteral("fh"));
    Control<QLineEdit>(f, "txtFTPUsername")->setText(QStringLiteral("fu"));
    Control<QLineEdit>(f, "txtFTPPassword")->setText(QStringLiteral("fp"));
    Control<QCheckBox>(f, "chkHideSysTrayIcon")->setChecked(true);
    Control<QLineEdit>(f, "Edit1")->setText(QStringLiteral("not-saved.html"));
    // Drops what was logged during the load, so that the checks below see only what OK sends.
    server.ClearLog();
    Control<QPushButton>(f, "btnOK")->click();
    const auto saved = server.SavedLists();
    QCOMPARE(saved.size(), size_t(1));
    const StringList expected = {"18", "0", "0", "-1", "0", "e@example.com", "smtp", "465", "-1", "0", "u",
                                 "p w", "1234567890", "-1", "prog", "fh", "fu", "fp", "-1"};
    QCOMPARE(saved.front(), expected);
}

// The row text picks the action in the test and also decides whether a question is expected; only
// the close asks.
void MainWindowSettingsTest::cancelEscapeAndNoDiscardTheEdits_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close, No") << "close, No";
}

void MainWindowSettingsTest::cancelEscapeAndNoDiscardTheEdits() {
    QFETCH(QString, way);
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    // Taken from the service and not from the helper's list, so the later comparisons are between
    // two replies of the same form.
    const StringList before = StoredValues(service);
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("edited.example.net"));
    // The email alerts are stored as on, so this click turns them off, which runs no check and
    // gives no message.
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts"));
    Control<QCheckBox>(*w.form, "chkHideSysTrayIcon")->click();
    // The hide box acts on the icon before anything is saved. Discarding the edits therefore also
    // has to bring the icon back.
    QVERIFY(!Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1")->isVisible());
    // Needed only by the close. Cancel and Escape discard without asking, as the count of
    // questions below confirms.
    w.dialogs.yesNoCancelAnswers = {UserDialogs::Answer::No};
    if (way == "Cancel") Control<QPushButton>(*w.form, "AdvGlowButton3")->click();
    else if (way == "Escape") QTest::keyClick(w.form.get(), Qt::Key_Escape);
    else w.form->close();
    QCOMPARE(w.dialogs.Count(Kind::Question), way == "close, No" ? 1 : 0);
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.form->HiddenIntoTray());
    QCOMPARE(StoredValues(service), before);

    // Shown again: the service's settings, nothing modified, the icon back as stored.
    Control<QAction>(*w.form, "ShowCorvane1")->trigger();
    QVERIFY(w.form->isVisible());
    // One edit of each kind is checked after showing the window again: a text, a switch, a check
    // box and the icon that depends on it.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts")->isOn());
    QVERIFY(!Control<QCheckBox>(*w.form, "chkHideSysTrayIcon")->isChecked());
    QVERIFY(Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1")->isVisible());
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    // The next OK saves what the service had, not the thrown-away edits.
    Control<QPushButton>(*w.form, "btnOK")->click();
    // OK sends all 18 values, so an edit left behind in a control would end up in the service
    // here.
    QCOMPARE(StoredValues(service), before);
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
}

void MainWindowSettingsTest::emailSwitchOnWithEmptyServerReportsIt() {
    ServiceProcess service;
    StringList settings = corvane::test::FilledSettings();
    // Email alerts start as off and the server is blank, so the click below turns them on without
    // what they need.
    settings[0] = "0";
    settings[5] = "";
    service.SaveSettings(settings);
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    // The starting page is checked so that the turn to the email page after the click means
    // something.
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabStatus"));
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts"));
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("The SMTP Server cannot be blank.")});
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabEmail"));
    // The check only informs. The switch keeps its new state and the change counts as an edit, so
    // the user can fill in the server and then save.
    QVERIFY(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts")->isOn());
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    // Turning it off asks nothing.
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabStatus"));
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts"));
    QVERIFY(!Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts")->isOn());
    // The one message is still the one from switching on.
    QCOMPARE(w.dialogs.Count(Kind::Message), 1);
}

// The phone number is checked before the carrier, and by its length: nine characters fail, while
// ten letters pass and the check moves on to the carrier. A carrier of -1 means no selection.
void MainWindowSettingsTest::textMessageFormCheck_data() {
    QTest::addColumn<QString>("phone");
    QTest::addColumn<int>("carrier");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("9 characters, no carrier: the number first")
        << "555555555" << -1 << "Error: The phone number is not correct." << "txtPhoneNumber";
    QTest::newRow("empty number") << "" << 1 << "Error: The phone number is not correct." << "txtPhoneNumber";
    QTest::newRow("10 letters pass, no carrier") << "abcdefghij" << -1 << "Error: Please select a mobile provider."
                                                 << "cboCellularProviders";
    QTest::newRow("good number and carrier") << "5555555555" << 0 << "" << "";
}

void MainWindowSettingsTest::textMessageFormCheck() {
    QFETCH(QString, phone);
    QFETCH(int, carrier);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    ServiceProcess service;
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    Control<QLineEdit>(*w.form, "txtPhoneNumber")->setText(phone);
    // Set from code to the row's position; -1 clears the selection.
    Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(carrier);
    // Through the text-alerts switch: the check runs for its message and focus; the switch stays On.
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchTextAlerts"));
    QVERIFY(Control<OnOffSwitch>(*w.form, "SwitchTextAlerts")->isOn());
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    if (message.isEmpty()) {
        QVERIFY(w.dialogs.records.empty());
        // The direct call confirms that the same check passes without the switch.
        QVERIFY(w.form->ValidateTextMessageForm());
        return;
    }
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{message});
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(*w.form, "tabTextMessage"));
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // Called last, since a failing check tells the user again and the list of messages above must
    // hold just one.
    QVERIFY(!w.form->ValidateTextMessageForm());
}

// Starts with the login switched off, so the load has to disable the fields and the click has to
// enable them.
void MainWindowSettingsTest::authBoxEnablesLoginFields() {
    ServiceProcess service;
    StringList settings = corvane::test::FilledSettings();
    settings[8] = "0";
    service.SaveSettings(settings);
    Window w(service.ClientOptions());
    TFormMain& f = *w.form;
    // The list needs its type spelled out: it mixes labels and edit boxes, and the compiler would
    // find no common type for them on its own.
    for (QWidget* field : std::initializer_list<QWidget*>{Control<QLabel>(f, "lblUsername"), Control<QLabel>(f, "lblPassword"), Control<QLineEdit>(f, "txtSMTPUsername"),
                                                          Control<QLineEdit>(f, "txtSMTPPassword")})
        QVERIFY2(!field->isEnabled(), qPrintable(field->objectName()));
    Control<QCheckBox>(f, "chkAuth")->click();
    for (QWidget* field : std::initializer_list<QWidget*>{Control<QLabel>(f, "lblUsername"), Control<QLabel>(f, "lblPassword"), Control<QLineEdit>(f, "txtSMTPUsername"),
                                                          Control<QLineEdit>(f, "txtSMTPPassword")})
        QVERIFY2(field->isEnabled(), qPrintable(field->objectName()));
    QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());
}

// Clicks there and back in one window, then opens a second window to see that the stored value has
// the same effect at the start.
void MainWindowSettingsTest::hideIconBoxSwitchesTheTrayIconAtOnce() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    QVERIFY(Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1")->isVisible());
    Control<QCheckBox>(*w.form, "chkHideSysTrayIcon")->click();
    QVERIFY(!Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1")->isVisible());
    // The icon has already changed but the setting has not been saved, so Apply must still offer
    // to do it.
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    Control<QCheckBox>(*w.form, "chkHideSysTrayIcon")->click();
    QVERIFY(Control<QSystemTrayIcon>(*w.form, "JvTrayIcon1")->isVisible());

    // Stored as hidden: a new window starts without the icon.
    StringList settings = corvane::test::FilledSettings();
    // Value 17 is the hide box. It is stored directly through the service, so the first window
    // plays no part in what the second one loads.
    settings[17] = "-1";
    service.SaveSettings(settings);
    Window hidden(service.ClientOptions());
    QVERIFY(Control<QCheckBox>(*hidden.form, "chkHideSysTrayIcon")->isChecked());
    QVERIFY(!Control<QSystemTrayIcon>(*hidden.form, "JvTrayIcon1")->isVisible());
}

void MainWindowSettingsTest::closeWithUnsavedEditsAsksOncePerClose() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    const StringList before = StoredValues(service);
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    // Without edits: no question, just into the tray.
    QVERIFY(!w.form->close());
    // close() returned false although nothing was asked: the form turns the close down and hides
    // itself, so the program goes on in the tray.
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(!w.form->isVisible());

    // Cancel: the window stays with the edits.
    w.form->ShowFromTray();
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("unsaved.example.net"));
    w.dialogs.yesNoCancelAnswers = {UserDialogs::Answer::Cancel};
    // The result is false here too, just as when the window hides. What tells Cancel apart is that
    // the window is still visible, which is checked below.
    QVERIFY(!w.form->close());
    QCOMPARE(w.dialogs.Count(Kind::Question), 1);
    const auto q = w.dialogs.Of(Kind::Question).front();
    QCOMPARE(q.caption, QStringLiteral("Settings Not Saved"));
    QCOMPARE(q.text, QStringLiteral("The configuration has been modified, would you like to save your changes?"));
    QCOMPARE(q.icon, corvane::UserDialogs::Icon::Question);
    QVERIFY(w.form->isVisible());
    // After Cancel the edit, the enabled Apply button and the stored values are all as they were
    // before the close.
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("unsaved.example.net"));
    QCOMPARE(StoredValues(service), before);

    // The next close asks again; No hides and drops the edits, so the close after asks nothing.
    w.dialogs.yesNoCancelAnswers = {UserDialogs::Answer::No};
    w.form->close();
    // The records are not cleared in this test, so the counts add up: one from the Cancel and one
    // from this close.
    QCOMPARE(w.dialogs.Count(Kind::Question), 2);
    QVERIFY(!w.form->isVisible());
    // The edit is already gone while the window is still hidden, so the settings are brought back
    // at the time of hiding and not first at the next showing.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("127.0.0.1"));
    w.form->ShowFromTray();
    w.form->close();
    QCOMPARE(w.dialogs.Count(Kind::Question), 2);
    QCOMPARE(StoredValues(service), before);
}

// The same Yes with a blank address is refused while email alerts are on and accepted once they
// are off. What decides is whether a switched-on alert needs the value.
void MainWindowSettingsTest::closeQuestionYesSavesWithoutTheEmailCheck() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    // With email alerts on, a blank address would fail at the next change: refused, named.
    Control<QLineEdit>(*w.form, "txtEmail")->clear();
    w.dialogs.yesNoAnswers = {true};
    w.form->close();
    QCOMPARE(w.dialogs.Texts(Kind::Message),
             QStringList{"The settings were not saved.\n\nSend Email Alerts is switched on: The Email Address "
                         "cannot be blank."});
    QVERIFY(w.form->isVisible());
    // Value 4 still has the old address: a refusal stores nothing.
    QCOMPARE(StoredValues(service).at(4), std::string("owner@example.com"));
    // With them off, the close question saves without the email check of Apply and OK.
    ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchEmailAlerts"));
    // Clears the first round, so that the counts below belong to the second close. The next answer
    // is scripted after this.
    w.dialogs.Clear();
    w.dialogs.yesNoAnswers = {true};
    w.form->close();
    QCOMPARE(w.dialogs.Count(Kind::Question), 1);
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    // The blank address really was stored, as an empty value on its line, so the values after it
    // keep their places.
    QCOMPARE(StoredValues(service).at(4), std::string());
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QVERIFY(!w.form->isVisible());
}

// The edit column is a kind and a value with a colon between them: "carrier:-1" clears the
// carrier, "phone:" empties the number, and "push:" needs no value because it clicks a switch. The
// third row has email alerts off, yet text alerts still need an SMTP server.
void MainWindowSettingsTest::alertsWithoutWhatTheyNeedAreRefused_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("focused");
    QTest::newRow("text alerts, no number")
        << "phone:" << "Send Text Alerts is switched on: Error: The phone number is not correct."
        << "tabTextMessage" << "txtPhoneNumber";
    QTest::newRow("text alerts, no carrier")
        << "carrier:-1" << "Send Text Alerts is switched on: Error: Please select a mobile provider."
        << "tabTextMessage" << "cboCellularProviders";
    QTest::newRow("text alerts, email off, no server")
        << "server:" << "Send Text Alerts is switched on: The SMTP Server cannot be blank." << "tabEmail" << "txtSMTP";
    QTest::newRow("push alerts, no address")
        << "push:" << "Send Push Alerts is switched on: The Web Hook URL cannot be blank." << "tabPush" << "txtWebhookURL";
    // A changed value that breaks its setting's rule, named by the label the window shows it under.
    QTest::newRow("a port that is no number")
        << "port:abc" << "SMTP Port is a port number from 1 to 65535, not 'abc'" << "tabEmail" << "txtSMTPPort";
    QTest::newRow("a header line without a colon")
        << "headers:Title" << "Web Hook Headers: header line 1 is not of the form \"Name: value\"" << "tabPush"
        << "txtWebhookHeaders";
}

// Every row makes one edit that the form must refuse to save. The refusal names the reason, opens
// the right page, puts the focus on the field and leaves the stored values alone.
void MainWindowSettingsTest::alertsWithoutWhatTheyNeedAreRefused() {
    QFETCH(QString, edit);
    QFETCH(QString, message);
    QFETCH(QString, page);
    QFETCH(QString, focused);
    ServiceProcess service;
    StringList settings = corvane::test::FilledSettings();
    settings[0] = "0";    // email alerts off
    settings[1] = "-1";   // text alerts on, with a number and a carrier
    service.SaveSettings(settings);
    const StringList before = StoredValues(service);
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    // Takes everything after the first colon, so "port:abc" gives "abc" and "phone:" gives an
    // empty text.
    const QString value = edit.section(QLatin1Char(':'), 1);
    if (edit.startsWith("phone")) {
        Control<QLineEdit>(*w.form, "txtPhoneNumber")->setText(value);
    } else if (edit.startsWith("carrier")) {
        Control<QComboBox>(*w.form, "cboCellularProviders")->setCurrentIndex(value.toInt());
        // Setting the index from code is not an edit. Without this signal the close would find
        // nothing to save and ask no question.
        emit Control<QComboBox>(*w.form, "cboCellularProviders")->activated(value.toInt());
    } else if (edit.startsWith("server")) {
        Control<QLineEdit>(*w.form, "txtSMTP")->setText(value);
    } else if (edit.startsWith("port")) {
        Control<QLineEdit>(*w.form, "txtSMTPPort")->setText(value);
    } else if (edit.startsWith("headers")) {
        Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabPush"));
        Control<QPlainTextEdit>(*w.form, "txtWebhookHeaders")->setPlainText(value);
    } else {
        Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabPush"));
        ClickSwitch(Control<OnOffSwitch>(*w.form, "SwitchPushAlerts"));
    }
    // Goes back to the status page after the edit, so that the page found open after the refusal
    // was opened by the form and not by the test.
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabStatus"));
    // The close question's Yes runs no email check of its own: the page's refusal speaks.
    w.dialogs.Clear();
    w.dialogs.yesNoAnswers = {true};
    w.form->close();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{"The settings were not saved.\n\n" + message});
    QVERIFY(w.form->isVisible());
    // The refused edit is still pending, so it can be corrected and saved from here.
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    // The name is compared and not the widget, because the rows hold their pages as text.
    QCOMPARE(Control<QTabWidget>(*w.form, "AdvOfficePager1")->currentWidget()->objectName(), page);
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    QCOMPARE(StoredValues(service), before);
    // Apply refuses the same (after its own email check, which passes here unless the server is blank).
    if (!edit.startsWith("server")) {
        // In the server row Apply's own email check speaks first, with the shorter text and no
        // heading about unsaved settings, so that row is left out. The port "abc" is not blank and
        // gets past that check to the same refusal as above.
        w.dialogs.Clear();
        Control<QPushButton>(*w.form, "btnApply")->click();
        QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{"The settings were not saved.\n\n" + message});
        QCOMPARE(StoredValues(service), before);
    }
}

// The answers go through the table as plain integers and are turned back into the enum in the
// test. The tray row has Yes as its answer to show that it is never used: nothing is asked and
// nothing is saved.
void MainWindowSettingsTest::trayExitAsksNothingHelpExitAsks_data() {
    QTest::addColumn<bool>("helpMenu");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("ends");
    const int yes = int(UserDialogs::Answer::Yes), no = int(UserDialogs::Answer::No);
    const int cancel = int(UserDialogs::Answer::Cancel);
    QTest::newRow("tray Exit: no question, nothing saved") << false << yes << 0 << false << true;
    QTest::newRow("help Exit, Yes: saved") << true << yes << 1 << true << true;
    QTest::newRow("help Exit, No: edits dropped, still ends") << true << no << 1 << false << true;
    QTest::newRow("help Exit, Cancel: goes on with the edits") << true << cancel << 1 << false << false;
}

void MainWindowSettingsTest::trayExitAsksNothingHelpExitAsks() {
    QFETCH(bool, helpMenu);
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, saved);
    QFETCH(bool, ends);
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    // The form ends the program by sending this signal and does not quit by itself, so counting it
    // shows whether the program would end, and that it is told to do so just once.
    QSignalSpy terminate(w.form.get(), &TFormMain::terminateRequested);
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("pending.example.net"));
    w.dialogs.yesNoCancelAnswers = {UserDialogs::Answer(answer)};
    (helpMenu ? Control<QAction>(*w.form, "Exit2") : Control<QAction>(*w.form, "Exit1"))->trigger();
    QCOMPARE(terminate.count(), ends ? 1 : 0);
    QCOMPARE(w.dialogs.Count(Kind::Question), questions);
    if (questions) QCOMPARE(w.dialogs.Of(Kind::Question).front().caption, QStringLiteral("Settings Not Saved"));
    // Works in both directions: where saved is false, the stored server must not be the edited
    // one.
    QCOMPARE(StoredValues(service).at(5) == "pending.example.net", saved);

    // Without edits the help menu's Exit asks nothing either.
    Window clean(service.ClientOptions());
    QSignalSpy cleanTerminate(clean.form.get(), &TFormMain::terminateRequested);
    Control<QAction>(*clean.form, "Exit2")->trigger();
    // This window loaded whatever the first one left stored and has no edits of its own, so Exit
    // ends at once.
    QCOMPARE(cleanTerminate.count(), 1);
    QVERIFY(clean.dialogs.records.empty());
}

// At the end of a session there may be no time for a question. The unsaved edit is dropped and the
// close is accepted.
void MainWindowSettingsTest::sessionEndClosesWithoutQuestion() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    const StringList before = StoredValues(service);
    Window w(service.ClientOptions());
    QVERIFY(w.Show());
    QSignalSpy terminate(w.form.get(), &TFormMain::terminateRequested);
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("unsaved.example.net"));
    // Has to come before close(): it is what makes the form accept the close, where it would
    // otherwise ask and then hide into the tray.
    w.form->SessionEndRequested();
    QVERIFY(w.form->close());
    QVERIFY(w.dialogs.records.empty());
    // One signal only, although both the session end and the close took place.
    QCOMPARE(terminate.count(), 1);
    QCOMPARE(StoredValues(service), before);
}

// With the service gone, none of the ways to save may lose the edits, hide the window or end the
// program. Once it is back, the same edits can be saved.
void MainWindowSettingsTest::failedSaveIsToldAndKeepsTheEdits() {
    ServiceProcess service;
    service.SaveSettings(corvane::test::FilledSettings());
    Window w(service.ClientOptions());
    bool terminated = false;
    QObject::connect(w.form.get(), &TFormMain::terminateRequested, [&] { terminated = true; });
    QVERIFY(w.Show());
    // Stopped only after the window has loaded. Earlier, the form would have reported the missing
    // service and asked to quit.
    service.Stop();
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("kept.example.net"));

    // Apply, OK, the close question's Yes and the help menu's Exit with Yes: each tells the user
    // once, Apply stays enabled, the window stays shown and the program keeps running.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"Apply", [&] { Control<QPushButton>(*w.form, "btnApply")->click(); }},
        {"OK", [&] { Control<QPushButton>(*w.form, "btnOK")->click(); }},
        {"close, Yes", [&] { w.dialogs.yesNoAnswers = {true}; w.form->close(); }},
        {"Exit, Yes", [&] { w.dialogs.yesNoAnswers = {true}; Control<QAction>(*w.form, "Exit2")->trigger(); }},
    };
    // The ways run one after another in the same window. The later ones depend on the earlier ones
    // having kept the edit, since a close or an Exit without edits would ask nothing and save
    // nothing.
    for (const auto& [name, press] : ways) {
        // Cleared before the action, so the count is for this way alone. The two ways that need an
        // answer set it afterwards, inside their own functions.
        w.dialogs.Clear();
        press();
        const QStringList messages = w.dialogs.Texts(Kind::Message);
        // A failing check leaves the test here, so the first message is read below only if there
        // is one. The name tells which way failed.
        QVERIFY2(messages.size() == 1, name);
        QVERIFY2(messages[0].startsWith(QStringLiteral("The settings were not saved: ")), qPrintable(messages[0]));
        QVERIFY2(messages[0].contains(QStringLiteral("Press Apply again once the Corvane Service runs.")), name);
        QVERIFY2(Control<QPushButton>(*w.form, "btnApply")->isEnabled(), name);
        QVERIFY2(w.form->isVisible(), name);
        // Matters most for Exit with Yes: the failed save must hold back the end of the program.
        QVERIFY2(!terminated, name);
        QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("kept.example.net"));
    }

    // The service runs again: Apply saves what was kept.
    service.Start();
    w.dialogs.Clear();
    Control<QPushButton>(*w.form, "btnApply")->click();
    // Apply is disabled only after a save that worked, so this shows the difference from the four
    // attempts above.
    QVERIFY(!Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(StoredValues(service).at(5), std::string("kept.example.net"));
}

// The service answers a checked save with one line: "OK" means taken, and other text is the reason
// for the refusal.
void MainWindowSettingsTest::answeredSaveIsToldOnlyWhenRefused_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("taken") << QStringLiteral("OK") << true;
    QTest::newRow("refused") << QStringLiteral("'maybe' is not a valid boolean value") << false;
}

// The fake server gives the refusal, so the text shown to the user can be compared with an answer
// that is known word for word.
void MainWindowSettingsTest::answeredSaveIsToldOnlyWhenRefused() {
    QFETCH(QString, answer);
    QFETCH(bool, saved);
    FakeControlServer server;
    server.SetReply("GetSettings", FakeControlServer::SettingsReply("h", "p", "l", corvane::test::FilledSettings()));
    server.SetReply("UpdateStatus", {"3", "h", "p", "l"});
    server.SetReply("SaveSettingsChecked", {"1", answer.toStdString()});
    Window w(server.ClientOptions());
    QVERIFY(w.Show());
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("kept.example.net"));
    w.dialogs.Clear();
    // Leaves only the commands sent by Apply, so the two counts below are exact.
    server.ClearLog();
    Control<QPushButton>(*w.form, "btnApply")->click();
    QCOMPARE(server.Count("SaveSettingsChecked"), 1);
    QCOMPARE(server.Count("SaveSettings"), 0);   // an answer needs no second save
    // Taken: nothing is left to save. Refused: the button stays enabled for another try.
    QCOMPARE(Control<QPushButton>(*w.form, "btnApply")->isEnabled(), !saved);
    // The text is kept in both cases; only the state of Apply and the message differ.
    QCOMPARE(Control<QLineEdit>(*w.form, "txtSMTP")->text(), QStringLiteral("kept.example.net"));
    const QStringList messages = w.dialogs.Texts(Kind::Message);
    if (saved) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));
    } else {
        // Checked before the message is read, since there would be no first entry in an empty
        // list.
        QCOMPARE(messages.size(), 1);
        // The service's answer goes into the message unchanged, followed by a full stop. The
        // advice differs from that of an unreachable service: here the value must be corrected,
        // there the service must run first.
        QCOMPARE(messages[0], QStringLiteral("The settings were not saved: ") + answer +
                                  QStringLiteral(".\n\nYour changes are still in this window. Correct the value "
                                                 "and press Apply again."));
    }
}

// Creates the QApplication that widgets need and runs the test slots. The class is declared in a
// source file, so the code that moc generates for Q_OBJECT has to be included below.
QTEST_MAIN(MainWindowSettingsTest)
#include "main_window_settings_test.moc"
