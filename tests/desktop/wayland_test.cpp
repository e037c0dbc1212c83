// The desktop program under a Wayland compositor (weston's headless back end) with Qt's Wayland
// platform: the window against the real service, the hand-over of a second start, and the
// rules for a desktop without a system tray, which a bare compositor is.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "desktop/main_window.h"
#include "desktop/single_instance.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/weston_display.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using namespace corvane::test;
namespace fs = std::filesystem;

namespace {

// Starts the real program on the given compositor, with stdout and stderr going to one file. The
// extra env entries are added with insert, which keeps existing keys: they cannot replace the
// compositor's variables or the control port set just before.
std::unique_ptr<Process> StartProgram(const WestonDisplay& weston, std::uint16_t port,
                                      const std::vector<std::string>& parameters, const fs::path& output,
                                      const std::map<std::string, std::string>& env = {}) {
    Process::Options options;
    options.args = {(BinDir() / "Corvane").string()};
    options.args.insert(options.args.end(), parameters.begin(), parameters.end());
    options.env = weston.Env();
    options.env["CORVANE_CONTROL_PORT"] = std::to_string(port);
    options.env.insert(env.begin(), env.end());
    // Without DISPLAY the program cannot fall back to an X11 server that happens to run on the
    // machine.
    options.unsetEnv = {"DISPLAY"};
    options.stdoutFile = output;
    options.stderrFile = output;
    return std::make_unique<Process>(std::move(options));
}

// Computes the socket path from the program's canonical path, the user id and the compositor's
// socket. canonical() resolves symbolic links and throws if the program has not been built.
fs::path InstanceSocket(const WestonDisplay& weston) {
    const QString program = QString::fromStdString(fs::canonical(BinDir() / "Corvane").string());
    return SingleInstance::SocketPath(
               SingleInstance::InstanceName(program, getuid(), QString::fromStdString(weston.socket())))
        .toStdString();
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and calls init() before each.
// One object serves them all, so work_ is shared between the tests. The compositor belongs to
// main(); a null pointer means there is none.
class WaylandTest : public QObject {
    Q_OBJECT
public:
    explicit WaylandTest(const WestonDisplay* weston) : weston_(weston) {}

private slots:
    // QSKIP here skips the test function about to run. The platform check stops the tests from
    // passing on some other display back end.
    void init() {
        if (!weston_) QSKIP("weston and qt6-wayland are needed");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }
    void windowTabsAndApplyAgainstTheService();
    void withoutATrayClosingMinimises();
    void secondStartHandsOverToTheFirst();
    void realProgramRunsAndASecondStartEnds();
    void systrayStartWithoutATrayEnds();

private:
    const WestonDisplay* weston_;
    TempDir work_;
};

void WaylandTest::windowTabsAndApplyAgainstTheService() {
    ServiceProcess service;
    service.SaveSettings(FilledSettings());
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());
    form.FormCreate();
    QVERIFY(!form.QuitRequested());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // The tab position is looked up from its page, so the click still finds the tab if the order
    // changes.
    QTabBar* tabs = Control<QTabWidget>(form, "AdvOfficePager1")->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Control<QTabWidget>(form, "AdvOfficePager1")->indexOf(Control<QWidget>(form, "tabEmail"))).center());
    QCOMPARE(Control<QTabWidget>(form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(form, "tabEmail"));
    QTRY_VERIFY(Control<QLineEdit>(form, "txtSMTP")->isVisible());
    // Selecting everything first makes the typed text replace the stored server name; otherwise
    // the two would be mixed and the exact comparison below would fail.
    Control<QLineEdit>(form, "txtSMTP")->selectAll();
    QTest::keyClicks(Control<QLineEdit>(form, "txtSMTP"), QStringLiteral("smtp.wayland.example"));
    QVERIFY(Control<QPushButton>(form, "btnApply")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(form, "btnApply"), Qt::LeftButton);
    // Checked without waiting: the save has to be finished by the time the click returns. The
    // value is then read back from the service, not from the window.
    QVERIFY(!Control<QPushButton>(form, "btnApply")->isEnabled());
    QCOMPARE(ListAt(service.GetSettings(), 9), std::string("smtp.wayland.example"));   // SMTPServer
    QVERIFY(dialogs.records.empty());

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Control<QTabWidget>(form, "AdvOfficePager1")->indexOf(Control<QWidget>(form, "tabOptions"))).center());
    QCOMPARE(Control<QTabWidget>(form, "AdvOfficePager1")->currentWidget(), Control<QWidget>(form, "tabOptions"));
    QTRY_VERIFY(Control<QCheckBox>(form, "chkNotifyAddressChange")->isVisible());
}

void WaylandTest::withoutATrayClosingMinimises() {
    ServiceProcess service;
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());   // the desktop's own answer about the tray
    form.FormCreate();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The rest of the test depends on this: with a tray present, closing could follow other rules.
    QVERIFY(!form.TrayAvailable());   // a compositor without a StatusNotifier host
    Control<QTabWidget>(form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(form, "tabOptions"));
    QVERIFY(!Control<QCheckBox>(form, "chkHideSysTrayIcon")->isEnabled());
    QVERIFY(Control<QLabel>(form, "lblNoSystemTray")->isVisible());

    form.close();
    // Gives the event loop time to carry out the close. Qt counts a minimised window as visible,
    // so isVisible() tells minimising from hiding.
    QTest::qWait(300);
    QVERIFY(form.isVisible());   // not hidden where nothing could bring it back
    QVERIFY(!form.HiddenIntoTray());
    form.ShowFromTray();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
}

void WaylandTest::secondStartHandsOverToTheFirst() {
    // This process is the first instance, with its window; a real second start hands over.
    ServiceProcess service;
    ScriptedDialogs dialogs;
    TFormMain form(dialogs, service.ClientOptions());
    form.FormCreate();
    // Takes the very socket the started program will compute for itself, so that program finds
    // this process as the first instance. Start() has to succeed before the second start is
    // launched.
    SingleInstance first(QString::fromStdString(InstanceSocket(*weston_).string()));
    QVERIFY(first.Start({}));
    connect(&first, &SingleInstance::CmdLineReceived, &form, [&form](const QStringList&) { form.ShowFromTray(); });
    // The spy is attached before the second process exists, so no signal can be missed.
    QSignalSpy received(&first, &SingleInstance::CmdLineReceived);

    // The port is a free one, not the service's, so the hand-over has to work without reaching the
    // service.
    auto second = StartProgram(*weston_, FreeLoopbackPort(), {"systray", "more"}, work_ / "second.out");
    // The second process blocks until the first confirms: keep this event loop turning.
    QVERIFY(QTest::qWaitFor([&] { return !second->Running(); }, 60000));
    // The process has already ended, so this only fetches its exit code; -1 stands for no code at
    // all.
    QCOMPARE(second->Wait(std::chrono::seconds(1)).value_or(-1), 0);
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.front().front().toStringList(), (QStringList{"systray", "more"}));
    QVERIFY(form.isVisible());
}

void WaylandTest::realProgramRunsAndASecondStartEnds() {
    ServiceProcess service;
    auto first = StartProgram(*weston_, service.port(), {}, work_ / "first.out");
    // The socket file shows that the first program has claimed the instance; starting the second
    // earlier would leave open which of them is first.
    QVERIFY(WaitUntil([&] { return fs::exists(InstanceSocket(*weston_)); }, std::chrono::seconds(30)));
    // Leaves time for a program that fails soon after creating its socket to end, so the next
    // check notices it.
    QTest::qWait(500);
    QVERIFY2(first->Running(), ReadFile(work_ / "first.out").c_str());

    auto second = StartProgram(*weston_, service.port(), {}, work_ / "second.out");
    // A plain blocking wait is enough here, because the first instance is a separate process with
    // its own event loop.
    QCOMPARE(second->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    QVERIFY(first->Running());
    // SIGTERM has to lead to an orderly exit with code 0, not to death by the signal's default
    // action.
    first->Signal(SIGTERM);
    QCOMPARE(first->Wait(std::chrono::seconds(30)).value_or(-1), 0);
}

void WaylandTest::systrayStartWithoutATrayEnds() {
    ServiceProcess service;
    auto program = StartProgram(*weston_, service.port(), {"systray"}, work_ / "systray.out",
                                {{"CORVANE_TRAY_WAIT_MS", "1500"}});
    const auto code = program->Wait(std::chrono::seconds(30));
    QVERIFY(code.has_value());
    QCOMPARE(*code, 0);
    const QString output = QString::fromStdString(ReadFile(work_ / "systray.out")).trimmed();
    // trimmed() has removed the final line break, so any left means a second line. Empty output
    // would pass here but fails the next check.
    QVERIFY2(output.count(QLatin1Char('\n')) == 0, qPrintable(output));   // one line
    QVERIFY2(output.contains(QStringLiteral("no system tray")), qPrintable(output));
}

// Qt reads the environment when QApplication is constructed, so every variable is set before that.
// The compositor is declared first and therefore destroyed last, after the application that is
// connected to it. Without weston the pointer stays null and init() skips each test.
int main(int argc, char* argv[]) {
    // The compositor must be up before the application object connects to it.
    std::unique_ptr<WestonDisplay> weston;
    if (WestonDisplay::Available()) {
        weston = std::make_unique<WestonDisplay>();
        for (const auto& [name, value] : weston->Env()) qputenv(name.c_str(), QByteArray::fromStdString(value));
        qunsetenv("DISPLAY");
        // The headless back end has no keyboard, and Qt's Wayland text-input context fails on
        // key events without one: typing goes through the plain compose context instead.
        qputenv("QT_IM_MODULE", "compose");
    }
    QApplication app(argc, argv);
    WaylandTest test(weston.get());
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_test.moc"
