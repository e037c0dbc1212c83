// The small parts of the desktop program: the On/Off switch, the hint hide pause, the
// application title and the single-instance guard's naming and stale-socket recovery.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "core/program_paths.h"
#include "desktop/hint_hide_pause.h"
#include "desktop/on_off_switch.h"
#include "desktop/single_instance.h"
#include "desktop/user_dialogs.h"
#include "support/test_support.h"

using namespace corvane;

// Exercises four small desktop pieces one at a time: the switch, the hint filter, the title and
// the single-instance guard. The switch and hint tests put real widgets on screen and send them
// events, while the name test runs once for each row that instanceNames_data fills. The two guard
// tests hand SingleInstance a socket path inside a temporary directory instead of a name from
// InstanceName, so an already running program is never met. In both of them the first Start must
// have returned before anything connects to that path.
class DesktopPartsTest : public QObject {
    Q_OBJECT

private slots:
    void switchEmitsOnlyForTheUser();
    void hintsStayUpThirtySeconds();
    void applicationTitleFollowsTheProgramFile();
    void instanceNames_data();
    void instanceNames();
    void staleSocketIsReplaced();
    void secondInstanceHandsOverItsParameters();
};

void DesktopPartsTest::switchEmitsOnlyForTheUser() {
    OnOffSwitch s;
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // The spy is attached before the two setOn calls, so a count of 0 afterwards shows that a
    // change made by code is silent.
    QSignalSpy spy(&s, &OnOffSwitch::stateChanged);
    s.setOn(true);
    s.setOn(false);
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(&s, Qt::LeftButton, {}, s.rect().center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(s.isOn());
    s.setFocus();
    // The click left the switch on, so Space turns it off and adds the second signal.
    QTest::keyClick(&s, Qt::Key_Space);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!s.isOn());
    // A right click or a press dragged off the switch changes nothing.
    QTest::mouseClick(&s, Qt::RightButton, {}, s.rect().center());
    QTest::mousePress(&s, Qt::LeftButton, {}, s.rect().center());
    // The rectangle of the switch starts at (0, 0), so (-20, -20) lies outside it and the press is
    // not completed. The count stays at the 2 reached above.
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(spy.count(), 2);
    QVERIFY(!s.isOn());
}

void DesktopPartsTest::hintsStayUpThirtySeconds() {
    HintHidePause pause(30000);
    // Installed on the application, the filter sees events for every widget, so the edit field
    // needs no setup of its own.
    qApp->installEventFilter(&pause);
    QLineEdit edit;
    edit.setToolTip(QStringLiteral("Enter the Username provided by your ISP."));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // In Qt, -1 means that the duration is worked out from the length of the text. It marks a
    // widget that has chosen nothing, and only the hover event below changes it.
    QCOMPARE(edit.toolTipDuration(), -1);
    QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), edit.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&edit, &hover);
    QCOMPARE(edit.toolTipDuration(), 30000);
    // A duration a widget chose itself is kept.
    QLineEdit own;
    own.setToolTip(QStringLiteral("x"));
    own.setToolTipDuration(5000);
    QApplication::sendEvent(&own, &hover);
    QCOMPARE(own.toolTipDuration(), 5000);
    qApp->removeEventFilter(&pause);
}

void DesktopPartsTest::applicationTitleFollowsTheProgramFile() {
    // This test program's file name: first character unchanged, the rest in lower case.
    const QString file = QString::fromStdString(ExecutableFileName());
    // The file name is pinned first, so a renamed test program fails here and not in the title
    // check below.
    QCOMPARE(file, QStringLiteral("desktop_desktop_parts_test"));
    QCOMPARE(ApplicationTitle(), QStringLiteral("desktop_desktop_parts_test"));
}

void DesktopPartsTest::instanceNames_data() {
    QTest::addColumn<QString>("pathA");
    QTest::addColumn<uint>("uidA");
    QTest::addColumn<QString>("displayA");
    QTest::addColumn<QString>("pathB");
    QTest::addColumn<uint>("uidB");
    QTest::addColumn<QString>("displayB");
    QTest::addColumn<bool>("same");
    QTest::newRow("same file, user, display") << "/opt/corvane/Corvane" << 1000u << ":0"
                                              << "/opt/corvane/Corvane" << 1000u << ":0" << true;
    // The paths differ in letter case alone, and the expected result is one shared name.
    QTest::newRow("letter case of the path does not count") << "/opt/corvane/Corvane" << 1000u << ":0"
                                                            << "/OPT/Corvane/CORVANE" << 1000u << ":0" << true;
    // Both paths end in the same file name; the directory alone must be enough to tell them apart.
    QTest::newRow("another program file") << "/opt/corvane/Corvane" << 1000u << ":0"
                                          << "/home/u/build/bin/Corvane" << 1000u << ":0" << false;
    QTest::newRow("another user") << "/opt/corvane/Corvane" << 1000u << ":0" << "/opt/corvane/Corvane" << 1001u
                                  << ":0" << false;
    QTest::newRow("another display") << "/opt/corvane/Corvane" << 1000u << ":0" << "/opt/corvane/Corvane" << 1000u
                                     << ":1" << false;
}

void DesktopPartsTest::instanceNames() {
    QFETCH(QString, pathA);
    QFETCH(uint, uidA);
    QFETCH(QString, displayA);
    QFETCH(QString, pathB);
    QFETCH(uint, uidB);
    QFETCH(QString, displayB);
    QFETCH(bool, same);
    const QString a = SingleInstance::InstanceName(pathA, uidA, displayA);
    const QString b = SingleInstance::InstanceName(pathB, uidB, displayB);
    // One comparison serves both kinds of row: equal names are required where same is true,
    // different names where it is false.
    QCOMPARE(a == b, same);
    QVERIFY(a.startsWith(QStringLiteral("corvane-")));
    QVERIFY(a.size() < 60);   // well inside the socket path limit
}

void DesktopPartsTest::staleSocketIsReplaced() {
    corvane::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "corvane-stale").string());
    // A socket file whose owner died: bound, never listening.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most one byte less than its size is copied, so the path
    // stays terminated.
    std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Closing a descriptor does not remove its socket file, so the path is still taken when Start
    // runs.
    QVERIFY(std::filesystem::exists(path.toStdString()));

    SingleInstance first(path);
    QVERIFY(first.Start({}, std::chrono::milliseconds(2000)));   // it is the first instance after all
    QLocalSocket probe;
    // Connecting shows that a live, listening socket now stands where the dead file was.
    probe.connectToServer(path);
    QVERIFY(probe.waitForConnected(5000));
}

void DesktopPartsTest::secondInstanceHandsOverItsParameters() {
    corvane::test::TempDir dir;
    const QString path = QString::fromStdString((dir / "corvane-guard").string());
    SingleInstance first(path);
    // The first instance must be up before the thread starts, or the other one could win the path
    // and become first itself.
    QVERIFY(first.Start({}));
    QSignalSpy received(&first, &SingleInstance::CmdLineReceived);
    // The second start runs on a thread of its own: it blocks until the first confirms, and the
    // first answers from this thread's event loop.
    std::atomic<int> secondResult{-1};
    std::thread second([&] {
        SingleInstance other(path);
        secondResult = other.Start({QStringLiteral("systray"), QStringLiteral("a b")}) ? 1 : 0;
    });
    // The wait keeps the event loop running, which the first instance needs to answer. Joining
    // before this point would block that loop while the second is still waiting for it.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 30000);
    second.join();
    QCOMPARE(secondResult.load(), 0);   // not the first: the caller ends with exit code 0
    // The blank in "a b" shows that parameters travel as separate items and are not split again at
    // blanks.
    QCOMPARE(received.at(0).at(0).toStringList(), (QStringList{QStringLiteral("systray"), QStringLiteral("a b")}));
}

QTEST_MAIN(DesktopPartsTest)
#include "desktop_parts_test.moc"
