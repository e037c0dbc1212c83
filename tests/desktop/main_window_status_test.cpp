// Status display and tray icon: UpdateStatus and its callers, the tooltip, the copy items, the
// tray clicks and hiding into the tray. Commands are counted on a scripted control server; the
// plain refresh is also checked against the real service.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <ctime>
#include <memory>

#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "desktop/qt_text.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_on_fake_service.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::ScriptedDialogs;

namespace {

// Drives the main window through its public calls, its controls and hand-emitted tray signals,
// then checks what the labels, tray hint, menus and clipboard show. Most tests build this fixture,
// which scripts a status, opens the window and clears the command log, so a count of UpdateStatus
// starts at zero and shows what the test itself caused. A test that needs changed answers scripts
// them first and triggers the refresh after. Three tests run a real service process instead, two
// of them stopping it to see the window mark its status as not current.
struct Harness : test::WindowOnFakeService {
    explicit Harness(const std::string& computer = "desk-01") : WindowOnFakeService(computer) {
        // Must come before Open: the window loads its status while opening, and tests such as the
        // copy items rely on these addresses without refreshing themselves.
        SetStatus(computer, "203.0.113.9", "192.168.1.20");
        Open([] { return true; });   // a desktop with a tray
        // Opening already sends commands. Without this, the exact counts in the tests (1 after one
        // UpdateStatus call) would include them.
        server.ClearLog();
    }
    // Counts the commands that reached the server, not the repaints, so a refresh whose answer is
    // unusable counts too.
    int Refreshes() const { return server.Count("UpdateStatus"); }
};

// Longer than the double-click time, the wait before a single click counts.
void WaitPastDoubleClick() { QTest::qWait(QApplication::doubleClickInterval() + 150); }

}  // namespace

// Qt Test calls the private slots one by one in the order declared here. Each test builds its own
// window, so none relies on state left in a window by an earlier one.
class MainWindowStatusTest : public QObject {
    Q_OBJECT

private slots:
    void refreshSetsLabelsMenuAndFiveLineHint();
    // A slot with the suffix _data is not a test of its own: Qt Test runs it first and then calls
    // the slot of the same name once for each row it added.
    void hintKeepsEveryLineWithinTheLimit_data();
    void hintKeepsEveryLineWithinTheLimit();
    void ipv6LineOnlyWhileTheServiceReportsOne();
    void refreshAgainstTheRealService();
    void failedRefreshMarksTheStatusNotCurrentUntilTheServiceAnswers();
    void checkNowAfterTheServiceStoppedMarksTheStatusNotCurrent();
    void shortStatusAnswerKeepsTheScreen();
    void copyItemsPutThePlainValueOnTheClipboard();
    void statusPageShowRefreshes();
    void trayClicks_data();
    void trayClicks();
    void doubleClickDropsThePendingSingleClick();
    void hoverOverTheTrayIconRefreshes();
    void minimiseHidesIntoTheTrayOnlyWithTheIcon();
    void trayMenuItems();
    void checkNowShowsWhatTheCheckFound();
    void windowLayout();
    void helpMenuItems();
};

// Follows one status answer to all the places that show it: three labels, two copy items, the hint
// and the icon's tooltip. The name differs from the harness's desk-01, so texts left from opening
// the window cannot pass.
void MainWindowStatusTest::refreshSetsLabelsMenuAndFiveLineHint() {
    Harness h;
    h.SetStatus("box", "203.0.113.77", "10.1.2.3");
    h.form->UpdateStatus();
    // One call must cost exactly one UpdateStatus command, however many controls it fills.
    QCOMPARE(h.Refreshes(), 1);
    QCOMPARE(Control<QLabel>(*h.form, "lblComputerName")->text(), QStringLiteral("Computer Name: box"));
    QCOMPARE(Control<QLabel>(*h.form, "lblPublicIP")->text(), QStringLiteral("Public IP Address: 203.0.113.77"));
    QCOMPARE(Control<QLabel>(*h.form, "lblLocalIP")->text(), QStringLiteral("Local IP Address: 10.1.2.3"));
    QCOMPARE(Control<QAction>(*h.form, "PublicIPAddress1")->text(), QStringLiteral("(Copy) Public IP: 203.0.113.77"));
    QCOMPARE(Control<QAction>(*h.form, "LocalIPAddress1")->text(), QStringLiteral("(Copy) Local IP: 10.1.2.3"));
    QCOMPARE(h.form->TrayHint(), QStringLiteral("Corvane\r\n==============\r\nComputer Name: box\r\n"
                                                "Public IP Address: 203.0.113.77\r\nLocal IP Address: 10.1.2.3"));
    // The same five lines as TrayHint, but the icon gets plain \n where the hint has \r\n.
    QCOMPARE(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->toolTip(), QStringLiteral("Corvane\n==============\nComputer Name: box\n"
                                                            "Public IP Address: 203.0.113.77\nLocal IP Address: 10.1.2.3"));
}

// Check Now from the Status page's button and from the tray menu: the check's report and the
// next check show on the page and in the tooltip; an older service closes the command, and the
// user is told so.
void MainWindowStatusTest::checkNowShowsWhatTheCheckFound() {
    Harness h;
    QLabel* line = Control<QLabel>(*h.form, "lblLastCheck");
    h.form->UpdateStatus();
    QVERIFY(line->isHidden());  // the harness's server, like an older service, reports no checks

    // Taken once and used for the report, the next check and the expected texts, so that they all
    // refer to the same moment.
    const std::time_t now = std::time(nullptr);
    CheckStatus status;
    status.last = CheckReport{now, CheckTrigger::CheckNow, CheckOutcome::Changed, "203.0.113.9", "198.51.100.7", ""};
    // 1800 seconds puts the next timer check half an hour after now.
    status.nextTimerCheck = now + 1800;
    h.server.SetReply("CheckNow", CheckStatusList(status));
    // A refresh asks for the last check with its own command, so both commands get the same
    // report. Otherwise the page could show different things depending on which answer came last.
    h.server.SetReply("GetLastCheck", CheckStatusList(status));
    // Built with the program's own formatter, so the time part need not be spelled out here. The
    // next line pins the wording of the outcome independently.
    const QString found = ToQString(LastCheckLine(*status.last, now));
    QVERIFY(found.endsWith(QStringLiteral(", changed from 203.0.113.9 to 198.51.100.7")));

    Control<QPushButton>(*h.form, "btnCheckNow")->click();
    QCOMPARE(h.server.Count("CheckNow"), 1);
    QVERIFY(!line->isHidden());
    // The label holds two lines, the last check and the next one, while the hint below ends with
    // the last check and leaves the next one out.
    QCOMPARE(line->text(), found + QStringLiteral("\n") + ToQString(NextCheckLine(now + 1800, now)));
    QVERIFY(h.form->TrayHint().endsWith(QStringLiteral("Local IP Address: 192.168.1.20\r\n") + found));
    QVERIFY(h.dialogs.records.empty());

    // The tray item must send the same command as the button, which takes the count from 1 to 2.
    Control<QAction>(*h.form, "CheckNow1")->trigger();
    QCOMPARE(h.server.Count("CheckNow"), 2);

    // Nothing is scripted for CheckNow on this server, so it closes the connection on that
    // command, though it answers UpdateStatus normally.
    FakeControlServer older;
    older.SetReply("UpdateStatus", {"3", "box", "203.0.113.9", "10.1.2.3"});
    // Shares the harness's dialog recorder. That was empty up to here, so the single record
    // expected below comes from this second window.
    TFormMain form(h.dialogs, older.ClientOptions());
    form.CheckNow1Click();
    QCOMPARE(older.Count("CheckNow"), 1);
    QCOMPARE(h.dialogs.records.size(), size_t(1));
    QVERIFY(h.dialogs.records[0].text.contains(QStringLiteral("does not support Check Now")));
}

// The tray holds 127 characters: long values are shortened, longest first, so every line keeps
// its label and the local address is never pushed out.
void MainWindowStatusTest::hintKeepsEveryLineWithinTheLimit_data() {
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("publicIP");
    QTest::addColumn<QString>("localIP");
    QTest::addColumn<QStringList>("expectedValues");
    // The fixed parts of the five lines take 81 characters: the title and rule with their line
    // ends 25, the three labels 15, 19 and 18, and two more line ends 4. That leaves 127 - 81 = 46
    // for the three values.
    const QString name63 = QStringLiteral("a-host-name-of-sixty-three-characters-which-is-the-longest-one1");
    const QString ipv6 = QStringLiteral("2001:0db8:85a3:0000:0000:8a2e:0370:7334");
    const QChar ellipsis(0x2026);
    // The values take 3 + 12 + 8 = 23 characters, well under 46, so nothing is cut.
    QTest::newRow("short values stay whole")
        << QStringLiteral("box") << QStringLiteral("203.0.113.77") << QStringLiteral("10.1.2.3")
        << QStringList{QStringLiteral("box"), QStringLiteral("203.0.113.77"), QStringLiteral("10.1.2.3")};
    // 46 characters for the three values: both addresses whole, the name gets the rest.
    QTest::newRow("63-character host name")
        << name63 << QStringLiteral("203.0.113.254") << QStringLiteral("192.168.100.200")
        << QStringList{name63.left(17) + ellipsis, QStringLiteral("203.0.113.254"), QStringLiteral("192.168.100.200")};
    QTest::newRow("long name and an IPv6 public address")
        << name63 << ipv6 << QStringLiteral("192.168.100.200")
        << QStringList{name63.left(14) + ellipsis, ipv6.left(14) + ellipsis, QStringLiteral("192.168.100.200")};
}

// Checks the hint line by line instead of as one text, so a failure names the line that was cut
// wrongly. The limit covers the first five lines; the IPv6 line comes on top of it.
void MainWindowStatusTest::hintKeepsEveryLineWithinTheLimit() {
    QFETCH(QString, computer);
    QFETCH(QString, publicIP);
    QFETCH(QString, localIP);
    QFETCH(QStringList, expectedValues);
    Harness h;
    // A long IPv6 address is reported in every row, to prove that it neither takes room from the
    // five lines nor gets shortened itself.
    h.server.SetReply("GetPublicIPv6", {"1", "2001:db8:ffff:ffff:ffff:ffff:ffff:7334"});
    h.SetStatus(computer.toStdString(), publicIP.toStdString(), localIP.toStdString());
    h.form->UpdateStatus();
    const QStringList lines = h.form->TrayHint().split(QStringLiteral("\r\n"));
    // Title, rule, three values and the IPv6 line. The count is checked first because the indexes
    // below need all six.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.mid(0, 2), (QStringList{QStringLiteral("Corvane"), QStringLiteral("==============")}));
    QCOMPARE(lines[2], QStringLiteral("Computer Name: ") + expectedValues[0]);
    QCOMPARE(lines[3], QStringLiteral("Public IP Address: ") + expectedValues[1]);
    QCOMPARE(lines[4], QStringLiteral("Local IP Address: ") + expectedValues[2]);
    // The 63-character name row reaches the limit exactly: 81 + 18 + 13 + 15 = 127. The ellipsis
    // counts as one character.
    QVERIFY(lines.mid(0, 5).join(QStringLiteral("\r\n")).size() <= 127);
    // The IPv6 line follows, whole.
    QCOMPARE(lines[5], QStringLiteral("Public IPv6 Address: 2001:db8:ffff:ffff:ffff:ffff:ffff:7334"));
    // The icon gets the whole hint, IPv6 line included, so its text may be longer than 127
    // characters.
    QCOMPARE(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->toolTip(), lines.join(QLatin1Char('\n')));
    // The labels keep the whole texts.
    QCOMPARE(Control<QLabel>(*h.form, "lblComputerName")->text(), QStringLiteral("Computer Name: ") + computer);
}

// Takes one window through no IPv6 answer, a short address, a long one and none again, so the line
// has to appear and disappear on a live window and not just be right at the start.
void MainWindowStatusTest::ipv6LineOnlyWhileTheServiceReportsOne() {
    Harness h;
    // The harness's server, like an older service, closes the unknown command: no line.
    h.form->UpdateStatus();
    // The label is hidden, not left standing with an empty value.
    QVERIFY(Control<QLabel>(*h.form, "lblPublicIPv6")->isHidden());
    QVERIFY(!h.form->TrayHint().contains(QStringLiteral("IPv6")));

    // The first entry is the number of values that follow, as in the other scripted answers.
    h.server.SetReply("GetPublicIPv6", {"1", "2001:db8::7"});
    h.SetStatus("box", "203.0.113.77", "10.1.2.3");
    h.form->UpdateStatus();
    QVERIFY(!Control<QLabel>(*h.form, "lblPublicIPv6")->isHidden());
    QCOMPARE(Control<QLabel>(*h.form, "lblPublicIPv6")->text(), QStringLiteral("Public IPv6 Address: 2001:db8::7"));
    QCOMPARE(h.form->TrayHint(), QStringLiteral("Corvane\r\n==============\r\nComputer Name: box\r\n"
                                                "Public IP Address: 203.0.113.77\r\nLocal IP Address: 10.1.2.3\r\n"
                                                "Public IPv6 Address: 2001:db8::7"));
    QVERIFY(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->toolTip().endsWith(QStringLiteral("10.1.2.3\nPublic IPv6 Address: 2001:db8::7")));
    // A longest address: the five lines keep their limit, the local address
    // stays whole and the IPv6 address is not cut.
    const QString longest = QStringLiteral("2001:0db8:85a3:0000:0000:8a2e:0370:7334");
    h.server.SetReply("GetPublicIPv6", {"1", longest.toStdString()});
    // The three values take 11 + 12 + 15 = 38 of the 46 characters. They fit whole, although the
    // IPv6 line after them is at its longest.
    h.SetStatus("workstation", "203.0.113.77", "192.168.100.200");
    h.form->UpdateStatus();
    QVERIFY(h.form->TrayHint().endsWith(QStringLiteral("Local IP Address: 192.168.100.200\r\nPublic IPv6 Address: ") +
                                        longest));

    // Watch switched off in the service: the line goes again.
    h.server.SetReply("GetPublicIPv6", {"1", ""});
    h.SetStatus("box", "203.0.113.77", "10.1.2.3");
    h.form->UpdateStatus();
    QVERIFY(Control<QLabel>(*h.form, "lblPublicIPv6")->isHidden());
    QCOMPARE(h.form->TrayHint(), QStringLiteral("Corvane\r\n==============\r\nComputer Name: box\r\n"
                                                "Public IP Address: 203.0.113.77\r\nLocal IP Address: 10.1.2.3"));
}

// Guards against the scripted server drifting from the real protocol: the window's fields are
// compared with what the service itself answers, not with fixed addresses.
void MainWindowStatusTest::refreshAgainstTheRealService() {
    corvane::test::ServiceProcess service;
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());
    // No UpdateStatus call follows, so creating the form must be enough to load and show the
    // status.
    form.FormCreate();
    const StringList status = service.Status();
    // The count comes first, then the name, public address and local address. The indexes below
    // depend on that order.
    QCOMPARE(status.size(), size_t(4));
    QCOMPARE(form.ComputerName, status[1]);
    QCOMPARE(form.PublicIP, status[2]);
    QCOMPARE(form.LocalIP, status[3]);
    QCOMPARE(Control<QLabel>(form, "lblPublicIP")->text(), QStringLiteral("Public IP Address: ") + QString::fromStdString(status[2]));
    QVERIFY(form.TrayHint().startsWith(QStringLiteral("Corvane\r\n==============\r\n")));
    QVERIFY(Control<QLabel>(form, "lblPublicIPv6")->isHidden());   // the service does not watch IPv6
    QVERIFY(dialogs.records.empty());
}

// Runs one window through a working, a stopped and a restarted service. An unreachable service has
// to clear the old values everywhere: labels, hint, tooltip, copy items and the stored address.
void MainWindowStatusTest::failedRefreshMarksTheStatusNotCurrentUntilTheServiceAnswers() {
    corvane::test::ServiceProcess service;
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());
    form.FormCreate();
    // The real service decides the addresses, so the texts shown at the start serve as the
    // reference for the restored display.
    const QString hint = form.TrayHint();
    const QString label = Control<QLabel>(form, "lblPublicIP")->text();
    QVERIFY(Control<QAction>(form, "PublicIPAddress1")->isEnabled());

    // The service stops: no old address is shown as if current, and no dialog interrupts.
    service.Stop();
    form.UpdateStatus();
    QCOMPARE(Control<QLabel>(form, "lblComputerName")->text(), QStringLiteral("Corvane Service not reachable"));
    QCOMPARE(Control<QLabel>(form, "lblPublicIP")->text(), QStringLiteral("Public IP Address: "));
    QCOMPARE(Control<QLabel>(form, "lblLocalIP")->text(), QStringLiteral("Local IP Address: "));
    // The address lines drop out of the hint altogether, while the labels on the page keep their
    // captions with nothing after them.
    QCOMPARE(form.TrayHint(), QStringLiteral("Corvane\r\n==============\r\nCorvane Service not reachable"));
    QCOMPARE(Control<QSystemTrayIcon>(form, "JvTrayIcon1")->toolTip(), QStringLiteral("Corvane\n==============\nCorvane Service not reachable"));
    // With no current address there is nothing to copy, so the items are disabled and cannot put
    // an outdated value on the clipboard.
    QVERIFY(!Control<QAction>(form, "PublicIPAddress1")->isEnabled());
    QVERIFY(!Control<QAction>(form, "LocalIPAddress1")->isEnabled());
    QCOMPARE(form.PublicIP, std::string());
    QVERIFY(dialogs.records.empty());

    // It runs again: the next refresh restores the normal display.
    service.Start();
    form.UpdateStatus();
    // The last-check line is the restarted service's own, there once its first check is done.
    const auto standardLines = [](const QString& text) { return text.section(QStringLiteral("\r\nLast check"), 0, 0); };
    QCOMPARE(standardLines(form.TrayHint()), standardLines(hint));
    QCOMPARE(Control<QLabel>(form, "lblPublicIP")->text(), label);
    QVERIFY(Control<QAction>(form, "PublicIPAddress1")->isEnabled());
    QVERIFY(Control<QAction>(form, "LocalIPAddress1")->isEnabled());
}

// Check Now against a service that went away while the window was open: the page stops showing
// the addresses it had, and the dialog says why the check did not run.
void MainWindowStatusTest::checkNowAfterTheServiceStoppedMarksTheStatusNotCurrent() {
    corvane::test::ServiceProcess service;
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());
    form.FormCreate();
    // Shows that the status was current beforehand, so the disabled item at the end is the result
    // of the failed check.
    QVERIFY(Control<QAction>(form, "PublicIPAddress1")->isEnabled());

    service.Stop();
    // Unlike a plain refresh, which fails silently, a check that the user asked for reports its
    // failure in exactly one dialog.
    form.CheckNow1Click();
    QCOMPARE(dialogs.records.size(), size_t(1));
    QVERIFY(dialogs.records[0].text.startsWith(QStringLiteral("The check could not be run: ")));
    QCOMPARE(Control<QLabel>(form, "lblComputerName")->text(), QStringLiteral("Corvane Service not reachable"));
    QVERIFY(!Control<QAction>(form, "PublicIPAddress1")->isEnabled());
}

// An answer that arrives but lacks a value is treated differently from an unreachable service: the
// labels stay as they were and no "not reachable" text appears.
void MainWindowStatusTest::shortStatusAnswerKeepsTheScreen() {
    Harness h;
    const QString label = Control<QLabel>(*h.form, "lblLocalIP")->text();
    // Announces and carries two values, name and public address. Reading fails at the third, the
    // local address.
    h.server.SetReply("UpdateStatus", {"2", "newname", "203.0.113.200"});
    h.form->UpdateStatus();
    // The fields read before the failure keep their new values; the screen does not change.
    QCOMPARE(h.form->ComputerName, std::string("newname"));
    QCOMPARE(h.form->PublicIP, std::string("203.0.113.200"));
    QCOMPARE(Control<QLabel>(*h.form, "lblLocalIP")->text(), label);
    QCOMPARE(Control<QLabel>(*h.form, "lblComputerName")->text(), QStringLiteral("Computer Name: desk-01"));
    QVERIFY(h.dialogs.records.empty());
}

void MainWindowStatusTest::copyItemsPutThePlainValueOnTheClipboard() {
    Harness h;
    // The clipboard outlives the test, so a known text goes in first. An item that copies nothing
    // would then leave "before" and fail.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Control<QAction>(*h.form, "PublicIPAddress1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("203.0.113.9"));
    Control<QAction>(*h.form, "LocalIPAddress1")->trigger();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("192.168.1.20"));
}

// Counts refreshes across the ways in which the Status page can come into view: showing the
// window, switching back to the tab, and returning from the tray. Leaving the page must not cause
// one.
void MainWindowStatusTest::statusPageShowRefreshes() {
    Harness h;
    QVERIFY(h.Show());
    // Polls, because showing a window is completed by events. The tab switches below take effect
    // within the call and are compared directly.
    QTRY_COMPARE(h.Refreshes(), 1);   // shown with the Status page selected
    Control<QTabWidget>(*h.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*h.form, "tabEmail"));
    QCOMPARE(h.Refreshes(), 1);
    // The new address is scripted while another page is in front, so it can reach the label only
    // through the refresh on return.
    h.SetStatus("desk-01", "203.0.113.10", "192.168.1.20");
    Control<QTabWidget>(*h.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*h.form, "tabStatus"));
    QCOMPARE(h.Refreshes(), 2);
    QCOMPARE(Control<QLabel>(*h.form, "lblPublicIP")->text(), QStringLiteral("Public IP Address: 203.0.113.10"));
    // Hidden into the tray and shown again with the Status page selected.
    Control<QPushButton>(*h.form, "AdvGlowButton3")->click();
    Control<QAction>(*h.form, "ShowCorvane1")->trigger();
    QTRY_COMPARE(h.Refreshes(), 3);
}

// A window that was never shown and one that was hidden into the tray are both invisible, yet a
// left click restores only the second. Hence the separate column for the earlier state.
void MainWindowStatusTest::trayClicks_data() {
    // The activation reason travels as an int and is cast back in the test, so the column needs no
    // registration of the enum type.
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("hiddenIntoTrayBefore");
    QTest::addColumn<bool>("visibleAfter");
    QTest::newRow("left click, never hidden (systray start): refresh only")
        << int(QSystemTrayIcon::Trigger) << false << false;
    QTest::newRow("left click after hiding into the tray: restores")
        << int(QSystemTrayIcon::Trigger) << true << true;
    QTest::newRow("right click refreshes but does not restore") << int(QSystemTrayIcon::Context) << true << false;
    QTest::newRow("middle click refreshes but does not restore")
        << int(QSystemTrayIcon::MiddleClick) << true << false;
}

// Emits the icon's activated signal itself, since a test cannot click in the desktop's tray. It
// then follows the click through the waiting time to the refresh and, in one row, the restored
// window.
void MainWindowStatusTest::trayClicks() {
    QFETCH(int, reason);
    QFETCH(bool, hiddenIntoTrayBefore);
    QFETCH(bool, visibleAfter);
    Harness h;
    if (hiddenIntoTrayBefore) {
        QVERIFY(h.Show());
        Control<QPushButton>(*h.form, "AdvGlowButton3")->click();
        QVERIFY(!h.form->isVisible());
    }
    // Showing the window for the hidden rows has already refreshed. The log is cleared again so
    // that the counts below start at the click.
    h.server.ClearLog();
    emit Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
    QCOMPARE(h.Refreshes(), 0);   // a single click waits out the double-click time
    // One refresh for the click; a restored window with the Status page shown refreshes once more.
    QTRY_COMPARE(h.Refreshes(), visibleAfter ? 2 : 1);
    // Gives a late second action time to happen, so the final state is checked after everything
    // the click can set off.
    WaitPastDoubleClick();
    QCOMPARE(h.form->isVisible(), visibleAfter);
    // The flag stays set only for a window that was hidden into the tray and not restored. In the
    // first row it is false although the window is invisible, because that window was never hidden
    // by the user.
    QCOMPARE(h.form->HiddenIntoTray(), hiddenIntoTrayBefore && !visibleAfter);
}

// A double click reaches the program as a Trigger followed by a DoubleClick. The first starts the
// wait and the second must cancel it.
void MainWindowStatusTest::doubleClickDropsThePendingSingleClick() {
    Harness h;   // started hidden, as with "systray"
    emit Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->activated(QSystemTrayIcon::Trigger);
    emit Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(h.form->isVisible());   // "Show Corvane" at once
    WaitPastDoubleClick();
    // Only the page shown refreshed; the dropped single click did not.
    QCOMPARE(h.Refreshes(), 1);
}

// The status is fetched at the moment the user looks at it, by hovering or by opening the menu, so
// no earlier refresh is needed for a current address.
void MainWindowStatusTest::hoverOverTheTrayIconRefreshes() {
    Harness h;
    h.SetStatus("desk-01", "203.0.113.55", "192.168.1.20");
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    // sendEvent delivers at once and returns after handling, so the count and the new tooltip can
    // be checked without waiting.
    QApplication::sendEvent(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1"), &hover);
    QCOMPARE(h.Refreshes(), 1);
    QVERIFY(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->toolTip().contains(QStringLiteral("Public IP Address: 203.0.113.55")));
    // The menu opening refreshes its copy items too.
    emit Control<QMenu>(*h.form, "TrayMenu")->aboutToShow();
    QCOMPARE(h.Refreshes(), 2);
}

// Hiding is allowed only while the icon exists, since without it the user would have no way to
// bring the window back.
void MainWindowStatusTest::minimiseHidesIntoTheTrayOnlyWithTheIcon() {
    Harness h;
    QVERIFY(h.Show());
    h.form->showMinimized();
    QTRY_VERIFY(!h.form->isVisible());
    QVERIFY(h.form->HiddenIntoTray());
    h.form->ShowFromTray();
    QVERIFY(h.form->isVisible());
    // Restoring must also undo the minimised state, otherwise the window would come back only as a
    // taskbar entry.
    QVERIFY(!h.form->isMinimized());

    Control<QCheckBox>(*h.form, "chkHideSysTrayIcon")->click();   // the icon goes: minimising is ordinary
    h.form->showMinimized();
    // A fixed wait, because the check is that nothing happens and there is no change to poll for.
    QTest::qWait(200);
    // Qt counts a minimised window as visible, so this is false only if the window was hidden.
    QVERIFY(h.form->isVisible());
    QVERIFY(!h.form->HiddenIntoTray());
}

// Compares the actions by pointer and position, so both the order and the identity of the items
// are fixed. Adding an item means updating the count and the indexes after it.
void MainWindowStatusTest::trayMenuItems() {
    Harness h;
    const QList<QAction*> actions = Control<QMenu>(*h.form, "TrayMenu")->actions();
    QCOMPARE(actions.size(), 7);
    QCOMPARE(actions[0], Control<QAction>(*h.form, "PublicIPAddress1"));
    QCOMPARE(actions[1], Control<QAction>(*h.form, "LocalIPAddress1"));
    QCOMPARE(actions[2], Control<QAction>(*h.form, "CheckNow1"));
    QCOMPARE(Control<QAction>(*h.form, "CheckNow1")->text(), QStringLiteral("Check Now"));
    QVERIFY(actions[3]->isSeparator());
    QCOMPARE(actions[4], Control<QAction>(*h.form, "ShowCorvane1"));
    QCOMPARE(Control<QAction>(*h.form, "ShowCorvane1")->text(), QStringLiteral("Show Corvane"));
    QVERIFY(Control<QAction>(*h.form, "ShowCorvane1")->font().bold());
    QVERIFY(actions[5]->isSeparator());
    QCOMPARE(actions[6], Control<QAction>(*h.form, "Exit1"));
    QCOMPARE(Control<QAction>(*h.form, "Exit1")->text(), QStringLiteral("E&xit"));
    // The icon must open this very menu, as its aboutToShow signal is what refreshes the copy
    // items.
    QCOMPARE(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->contextMenu(), Control<QMenu>(*h.form, "TrayMenu"));
    QVERIFY(!Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->icon().isNull());
}

// Pins the appearance of a freshly opened window that is never shown. Controls are looked up by
// object name, so renaming one in the form breaks this test.
void MainWindowStatusTest::windowLayout() {
    Harness h;
    TFormMain& f = *h.form;
    QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->tabPosition(), QTabWidget::West);
    QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->currentWidget(), Control<QWidget>(f, "tabStatus"));
    struct Tab {
        QWidget* page;
        const char* caption;
        bool visible;
    };
    // Run Program and FTP stay in the tab widget with their captions but have their tabs hidden,
    // so they still have a valid index. Only a missing page gives -1.
    for (const Tab& tab : {Tab{Control<QWidget>(f, "tabStatus"), "Status", true}, Tab{Control<QWidget>(f, "tabEmail"), "Email", true},
                           Tab{Control<QWidget>(f, "tabTextMessage"), "Text Message", true}, Tab{Control<QWidget>(f, "tabRunProgram"), "Run Program", false},
                           Tab{Control<QWidget>(f, "tabFTP"), "FTP", false}, Tab{Control<QWidget>(f, "tabOptions"), "Options", true},
                           Tab{Control<QWidget>(f, "tabLog"), "History Log", true}}) {
        const int index = Control<QTabWidget>(f, "AdvOfficePager1")->indexOf(tab.page);
        QVERIFY2(index >= 0, tab.caption);
        QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->tabText(index), QString::fromLatin1(tab.caption));
        QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->isTabVisible(index), tab.visible);
    }
    // Fixed size: no resizing, no maximise button.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Texts and hints that users see, by object name.
    struct Text {
        const char* name;
        const char* text;
        const char* hint;
    };
    const Text texts[] = {
        {"Label16", "When your ip address changes, Corvane can send alerts.", nullptr},
        {"Label1", "Send Email Alerts", nullptr},
        {"Label2", "Send Text Alerts", nullptr},
        {"Label4", "E-Mail Settings", nullptr},
        {"lblSMTPPort", "SMTP Port", nullptr},
        {"chkUseSSL", "Use SSL", "Check this box if your ISP requires Secure Email sending."},
        {"chkAuth", " My Server Requires Authentication",
         "Check this box if your ISP requires a login in order to send email. "},
        {"AdvGlowButton1", "Send Test Email",
         "Use this button to test your settings and send a test message to your email address."},
        {"lblPhoneNumber", "10 Digit Mobile Phone Number (ex: 5555555555)", nullptr},
        {"Label6", "Send a text message alert to your mobile phone or device when your ip address changes.", nullptr},
        {"chkHideSysTrayIcon", " Hide program system tray icon.", nullptr},
        {"Label14", "IP address history change log.", nullptr},
        {"btnOK", "OK", nullptr},
        {"AdvGlowButton3", "Cancel", nullptr},
        {"btnApply", "Apply", nullptr},
        {"AdvGlowButton4", nullptr, "Help"},
        {"txtSMTPPort", nullptr, "Input the SMTP Port required by your ISP (Default: 25)"},
        {"txtSMTPUsername", nullptr, "Enter the Username provided by your ISP."},
        {"Edit1", "corvane.html", nullptr},
        {"Edit2", "/", nullptr},
    };
    for (const Text& t : texts) {
        // The table mixes labels, buttons, check boxes and line edits, so each is found as a plain
        // QWidget and its text read through the "text" property that these classes share.
        auto* widget = f.findChild<QWidget*>(QString::fromLatin1(t.name));
        QVERIFY2(widget, t.name);
        if (t.text) QCOMPARE(widget->property("text").toString(), QString::fromUtf8(t.text));
        if (t.hint) QCOMPARE(widget->toolTip(), QString::fromUtf8(t.hint));
    }
    QVERIFY(Control<QLineEdit>(f, "txtEmail")->toolTip().startsWith(
        QStringLiteral("Enter the email address to receive Corvane Alerts. For multiple recipients seperate "
                       "the email addresses by a comma. i.e. ")));
    QVERIFY(Control<QLineEdit>(f, "txtSMTP")->toolTip().startsWith(
        QStringLiteral("SMTP Server: Input your Internet Service Provider's SMTP Server (example: ")));
    QCOMPARE(Control<QLineEdit>(f, "txtSMTPPassword")->echoMode(), QLineEdit::Password);
    // Longer texts are taken to be reduced to their 10 digits (phone_number_test.cpp).
    QVERIFY(Control<QLineEdit>(f, "txtPhoneNumber")->validator());
    // isVisible() would be false for every control here, as the window is not shown. isVisibleTo
    // asks whether the control would appear if the window did.
    QVERIFY(!Control<QPushButton>(f, "AdvGlowButton2")->isVisibleTo(&f));
    // The list type is spelled out because the elements are pointers to different classes and a
    // bare braced list would have no common type to deduce.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Control<QLabel>(f, "Label21"), Control<OnOffSwitch>(f, "SwitchRunProgram"), Control<QLabel>(f, "Label22"), Control<OnOffSwitch>(f, "SwitchFTP")})
        QVERIFY2(!hidden->isVisibleTo(&f), qPrintable(hidden->objectName()));
    // Nothing has been changed in a window just opened, so there is nothing to apply yet.
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
}

// Fixes the order of the help menu in the same way as the tray menu: six entries, two of them
// separators.
void MainWindowStatusTest::helpMenuItems() {
    Harness h;
    TFormMain& f = *h.form;
    // InstantPopup opens the menu on a press of the button itself, with no separate arrow or
    // delay.
    QCOMPARE(Control<QToolButton>(f, "AdvGlowButton4")->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(Control<QToolButton>(f, "AdvGlowButton4")->menu(), Control<QMenu>(f, "mnuHelp"));
    const QList<QAction*> actions = Control<QMenu>(f, "mnuHelp")->actions();
    QCOMPARE(actions.size(), 6);
    QCOMPARE(actions[0], Control<QAction>(f, "Help2"));
    // In Qt menu texts a single & marks the shortcut letter and && shows one ampersand, so the
    // user reads "Help & Documentation".
    QCOMPARE(Control<QAction>(f, "Help2")->text(), QStringLiteral("&Help && Documentation"));
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2], Control<QAction>(f, "VisitWebSite1"));
    QCOMPARE(actions[3], Control<QAction>(f, "About2"));
    QCOMPARE(Control<QAction>(f, "About2")->text(), QStringLiteral("&About"));
    QVERIFY(actions[4]->isSeparator());
    QCOMPARE(actions[5], Control<QAction>(f, "Exit2"));
    QCOMPARE(Control<QAction>(f, "Exit2")->text(), QStringLiteral("E&xit"));
}

// Supplies main() with a QApplication, which the widgets and the clipboard need. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowStatusTest)
#include "main_window_status_test.moc"
