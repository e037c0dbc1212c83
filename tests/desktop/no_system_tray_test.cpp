// A desktop without a system tray (GNOME without an extension, a bare Wayland compositor): the
// window is never hidden where nothing could bring it back, the tray option says why it is off,
// and a "systray" start waits for a tray that may come late.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "desktop/main_window.h"
#include "desktop/system_tray.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_on_fake_service.h"

using namespace corvane;
using corvane::test::Control;

namespace {

struct Harness : test::WindowOnFakeService {
    bool trayAvailable;

    explicit Harness(bool tray = false) : WindowOnFakeService("desk-01"), trayAvailable(tray) {
        SetStatus("desk-01", "198.51.100.1", "10.0.0.1");
        Open([this] { return trayAvailable; });
    }
};

}  // namespace

class NoSystemTrayTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot once per row of the slot with the same name plus _data.
    void windowStaysOnTheTaskbar_data();
    void windowStaysOnTheTaskbar();
    void hideIconOptionIsOfferedOnlyWithATray();
    void trayWait_data();
    void trayWait();
};

void NoSystemTrayTest::windowStaysOnTheTaskbar_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("visibleAfter");
    // Four actions with two tray states give eight rows, and visibleAfter is the opposite of tray
    // in each.
    for (const char* action : {"close", "minimise", "OK", "Cancel"}) {
        QTest::addRow("%s without a tray: minimised", action) << QString::fromLatin1(action) << false << true;
        QTest::addRow("%s with a tray: hidden into it", action) << QString::fromLatin1(action) << true << false;
    }
}

void NoSystemTrayTest::windowStaysOnTheTaskbar() {
    QFETCH(QString, action);
    QFETCH(bool, tray);
    QFETCH(bool, visibleAfter);
    Harness h(tray);
    QVERIFY(h.Show());
    if (action == QStringLiteral("close")) h.form->close();
    else if (action == QStringLiteral("minimise")) h.form->showMinimized();
    else if (action == QStringLiteral("OK")) Control<QPushButton>(*h.form, "btnOK")->click();
    else Control<QPushButton>(*h.form, "AdvGlowButton3")->click();
    // Minimising hides or minimises only once the state change went through, which may be late.
    if (visibleAfter) QTRY_VERIFY_WITH_TIMEOUT(h.form->isMinimized(), 30000);
    else QTRY_VERIFY_WITH_TIMEOUT(!h.form->isVisible(), 30000);
    QCOMPARE(h.form->isVisible(), visibleAfter);
    QCOMPARE(h.form->HiddenIntoTray(), !visibleAfter);
    QVERIFY(h.dialogs.records.empty());

    // A second start (or "Show Corvane") brings it back to normal either way.
    h.form->ShowFromTray();
    QVERIFY(h.form->isVisible());
    QVERIFY(!h.form->isMinimized());
}

void NoSystemTrayTest::hideIconOptionIsOfferedOnlyWithATray() {
    Harness h;
    QVERIFY(h.Show());
    QVERIFY(!Control<QCheckBox>(*h.form, "chkHideSysTrayIcon")->isEnabled());
    QVERIFY(!Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->isVisible());   // nowhere to put it
    // isHidden() reports explicit hiding, so the check does not depend on the label's parents
    // being on screen.
    QVERIFY(!Control<QLabel>(*h.form, "lblNoSystemTray")->isHidden());
    QVERIFY(Control<QLabel>(*h.form, "lblNoSystemTray")->text().contains(QStringLiteral("no system tray")));

    // A tray host starts later: the icon goes into it and the option is offered.
    h.trayAvailable = true;
    h.form->TrayAppeared();
    QVERIFY(Control<QCheckBox>(*h.form, "chkHideSysTrayIcon")->isEnabled());
    QVERIFY(Control<QLabel>(*h.form, "lblNoSystemTray")->isHidden());
    QVERIFY(Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->isVisible());
    // click() does nothing on a disabled box, so this step relies on the option having been
    // enabled above.
    Control<QCheckBox>(*h.form, "chkHideSysTrayIcon")->click();
    QVERIFY(!Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->isVisible());
    h.form->TrayAppeared();   // the user's choice holds
    QVERIFY(!Control<QSystemTrayIcon>(*h.form, "JvTrayIcon1")->isVisible());
}

void NoSystemTrayTest::trayWait_data() {
    QTest::addColumn<int>("availableAfterPolls");   // -1: never
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("appeared");
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("there at once") << 0 << false << true << false;
    // With 3, the probe sees counts 0, 1 and 2 and answers false, then answers true on its fourth
    // call.
    QTest::newRow("comes within the wait") << 3 << false << true << false;
    QTest::newRow("never comes") << -1 << false << false << true;
    QTest::newRow("window brought up by hand") << -1 << true << false << false;
}

void NoSystemTrayTest::trayWait() {
    QFETCH(int, availableAfterPolls);
    QFETCH(bool, cancel);
    QFETCH(bool, appeared);
    QFETCH(bool, timedOut);
    int polls = 0;
    SystemTrayWait wait(
        [&] { return availableAfterPolls >= 0 && polls++ >= availableAfterPolls; }, std::chrono::milliseconds(1500));
    QSignalSpy appearedSpy(&wait, &SystemTrayWait::trayAppeared);
    QSignalSpy timedOutSpy(&wait, &SystemTrayWait::timedOut);
    wait.Start();
    if (cancel) wait.Cancel();
    // The 1.5 s timer may fire late under load; after a cancel, nothing may come at all.
    QTRY_VERIFY_WITH_TIMEOUT(!wait.Waiting(), 30000);
    if (cancel) QTest::qWait(2500);
    QCOMPARE(appearedSpy.count(), appeared ? 1 : 0);
    QCOMPARE(timedOutSpy.count(), timedOut ? 1 : 0);
    QVERIFY(!wait.Waiting());
}

// Generates main() with a QApplication; the moc include below is needed because the Q_OBJECT class
// is declared in a source file.
QTEST_MAIN(NoSystemTrayTest)
#include "no_system_tray_test.moc"
