// The real Corvane program on a private X display: single instance, the systray switch,
// SIGTERM, the start with the service stopped, and a desktop without a system tray (a display
// without trayer) or with one that starts late.
#include <signal.h>
#include <unistd.h>

#include <QTest>
#include <filesystem>
#include <memory>

#include "desktop/single_instance.h"
#include "support/service_process.h"
#include "support/xvfb_display.h"

using namespace corvane::test;
namespace fs = std::filesystem;

namespace {

const std::string kMainTitle = "^Corvane$";

// One Corvane run: its own runtime folder (where the instance socket lives) on a given display.
struct DesktopSession {
    XvfbDisplay display;
    TempDir runtime;
    std::uint16_t port;

    explicit DesktopSession(std::uint16_t controlPort) : port(controlPort) {
        fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace);
    }
    // asNobody: under the unprivileged user nobody, who may not configure the service.
    std::unique_ptr<Process> Start(const std::vector<std::string>& parameters,
                                   const std::map<std::string, std::string>& env = {}, bool asNobody = false) const {
        Process::Options options;
        if (asNobody) options.args = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        options.args.push_back((BinDir() / "Corvane").string());
        options.args.insert(options.args.end(), parameters.begin(), parameters.end());
        options.env = display.Env();
        options.env.insert(env.begin(), env.end());
        options.env["XDG_RUNTIME_DIR"] = runtime.path().string();
        options.env.emplace("CORVANE_CONTROL_PORT", std::to_string(port));  // unless env sets it
        if (asNobody) options.env["HOME"] = runtime.path().string();
        options.stdoutFile = runtime / "corvane.out";
        options.stderrFile = runtime / "corvane.out";
        return std::make_unique<Process>(std::move(options));
    }
    // A system tray (trayer) on the session's display.
    Process StartTray() const {
        Process::Options options;
        options.args = {"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request"};
        options.env = display.Env();
        options.stdoutFile = "/dev/null";
        options.stderrFile = "/dev/null";
        return Process(std::move(options));
    }
    fs::path InstanceSocket() const {
        const QString program = QString::fromStdString(fs::canonical(BinDir() / "Corvane").string());
        return runtime / corvane::SingleInstance::InstanceName(program, getuid(), QString::fromStdString(display.name()))
                             .toStdString();
    }
    bool WaitForGuard() const {
        return WaitUntil([&] { return fs::exists(InstanceSocket()); }, std::chrono::seconds(30));
    }
    bool WaitForMainWindow(std::size_t count = 1) const {
        return WaitUntil([&] { return display.VisibleWindows(kMainTitle).size() == count; }, std::chrono::seconds(30));
    }
};

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        if (!XvfbDisplay::Available()) QSKIP("Xvfb and xdotool are needed");
    }
    void secondStartShowsTheFirstAndEndsWithZero();
    void systrayIsTheExactFirstParameter_data();
    void systrayIsTheExactFirstParameter();
    void serviceStoppedShowsOneMessageAndEnds();
    void systrayWithoutATrayEndsWithZeroAndOneLine();
    void systrayKeepsRunningWhenATrayStartsLate();
    void systrayWaitsForAServiceThatStartsLate();
    void withoutATrayClosingKeepsTheWindowOnTheTaskbar();
    void userWhoMayNotConfigureIsToldWhatHelps_data();
    void userWhoMayNotConfigureIsToldWhatHelps();
    void badControlPortIsToldNotCrashed();
};

void ProgramTest::secondStartShowsTheFirstAndEndsWithZero() {
    ServiceProcess service;
    DesktopSession session(service.port());
    auto first = session.Start({"systray"});
    QVERIFY(session.WaitForGuard());
    QVERIFY(first->Running());
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());

    // The second start, also with "systray", brings the first window up and ends with 0.
    auto second = session.Start({"systray", "more"});
    const auto code = second->Wait(std::chrono::seconds(60));
    QVERIFY(code.has_value());
    QCOMPARE(*code, 0);
    QVERIFY(session.WaitForMainWindow(1));
    QVERIFY(first->Running());

    // A third start while the window is up: still exactly one window.
    auto third = session.Start({});
    QCOMPARE(third->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    QTest::qWait(300);
    QCOMPARE(session.display.VisibleWindows(kMainTitle).size(), size_t(1));

    // SIGTERM ends the program with exit code 0.
    first->Signal(SIGTERM);
    QCOMPARE(first->Wait(std::chrono::seconds(30)).value_or(-1), 0);
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
}

void ProgramTest::systrayIsTheExactFirstParameter_data() {
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<bool>("windowShown");
    QTest::newRow("systray") << QStringList{"systray"} << false;
    QTest::newRow("capitals") << QStringList{"SYSTRAY"} << true;
    QTest::newRow("leading slash") << QStringList{"/systray"} << true;
    QTest::newRow("second parameter only") << QStringList{"other", "systray"} << true;
    QTest::newRow("none") << QStringList{} << true;
}

void ProgramTest::systrayIsTheExactFirstParameter() {
    QFETCH(QStringList, parameters);
    QFETCH(bool, windowShown);
    ServiceProcess service;
    DesktopSession session(service.port());
    std::vector<std::string> args;
    for (const QString& p : parameters) args.push_back(p.toStdString());
    auto program = session.Start(args);
    QVERIFY(session.WaitForGuard());
    if (windowShown) {
        QVERIFY(session.WaitForMainWindow(1));
    } else {
        // Give a window every chance to appear: a hand-over round trip proves start-up is done.
        QTest::qWait(1500);
        QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
    }
    program->Signal(SIGTERM);
    QCOMPARE(program->Wait(std::chrono::seconds(30)).value_or(-1), 0);
}

void ProgramTest::serviceStoppedShowsOneMessageAndEnds() {
    DesktopSession session(FreeLoopbackPort());   // nobody listens there
    auto program = session.Start({});
    // The message box carries the application title as caption.
    QVERIFY(WaitUntil([&] { return session.display.VisibleWindows(kMainTitle).size() == 1; },
                      std::chrono::seconds(30)));
    const std::string box = session.display.VisibleWindows(kMainTitle).front();
    QTest::qWait(300);
    QCOMPARE(session.display.VisibleWindows(kMainTitle).size(), size_t(1));   // one message, no main window
    QVERIFY(program->Running());
    QVERIFY(session.display.XDoTool({"windowactivate", "--sync", box}) ||
            session.display.XDoTool({"windowfocus", "--sync", box}));
    session.display.XDoTool({"key", "--window", box, "Return"});
    const auto code = program->Wait(std::chrono::seconds(30));
    QVERIFY(code.has_value());
    QCOMPARE(*code, 0);
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
}

void ProgramTest::systrayWithoutATrayEndsWithZeroAndOneLine() {
    // The real wait, as an autostart entry gets it: a tray host may still start within 30 s.
    ServiceProcess service;
    DesktopSession session(service.port());
    const auto started = std::chrono::steady_clock::now();
    auto program = session.Start({"systray"});
    const auto code = program->Wait(std::chrono::seconds(35));
    QVERIFY2(code.has_value(), "still running 35 s after a systray start without a tray");
    QCOMPARE(*code, 0);
    QVERIFY(std::chrono::steady_clock::now() - started >= std::chrono::seconds(29));
    const QString output = QString::fromStdString(ReadFile(session.runtime / "corvane.out")).trimmed();
    QVERIFY2(output.count(QLatin1Char('\n')) == 0, qPrintable(output));   // one line
    QVERIFY2(output.contains(QStringLiteral("no system tray")), qPrintable(output));
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
}

void ProgramTest::systrayKeepsRunningWhenATrayStartsLate() {
    ServiceProcess service;
    DesktopSession session(service.port());
    // A wait long enough for the tray's start under load, which only then counts as in time.
    const auto started = std::chrono::steady_clock::now();
    auto program = session.Start({"systray"}, {{"CORVANE_TRAY_WAIT_MS", "15000"}});
    QVERIFY(session.WaitForGuard());
    Process tray = session.StartTray();
    // Well past the wait: the tray came in time, so the program stays with its icon.
    QTest::qWait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      started + std::chrono::seconds(18) - std::chrono::steady_clock::now())
                                      .count()));
    QVERIFY(program->Running());
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
    // With the tray there, closing the window hides it into the tray again.
    auto second = session.Start({});
    QCOMPARE(second->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    QVERIFY(session.WaitForMainWindow(1));
    QVERIFY(session.display.CloseWindow(session.display.VisibleWindows(kMainTitle).front()));
    QVERIFY(WaitUntil([&] { return session.display.VisibleWindows(kMainTitle).empty(); }, std::chrono::seconds(30)));
    QVERIFY(program->Running());
    program->Signal(SIGTERM);
    QCOMPARE(program->Wait(std::chrono::seconds(30)).value_or(-1), 0);
    tray.Signal(SIGTERM);
    tray.Wait(std::chrono::seconds(10));
}

void ProgramTest::systrayWaitsForAServiceThatStartsLate() {
    ServiceProcess service;
    service.SaveSettings(FilledSettings());
    service.Stop();   // the desktop's autostart comes before the service
    DesktopSession session(service.port());
    Process tray = session.StartTray();
    auto program = session.Start({"systray"});
    QVERIFY(session.WaitForGuard());
    QTest::qWait(20000);
    // Waiting quietly: no message box, no window, still running.
    QVERIFY(program->Running());
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());

    service.Start();
    QTest::qWait(6000);   // past a few of its two-second tries
    QVERIFY(program->Running());
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
    // The window, when asked for, shows the service's settings: one window, no message.
    auto second = session.Start({});
    QCOMPARE(second->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    QVERIFY(session.WaitForMainWindow(1));
    QTest::qWait(500);
    QCOMPARE(session.display.VisibleWindows(kMainTitle).size(), size_t(1));
    const std::string out = ReadFile(session.runtime / "corvane.out");
    QVERIFY2(out.find("Corvane: waiting for the Corvane Service") != std::string::npos, out.c_str());
    QVERIFY2(out.find("Could not connect") == std::string::npos, out.c_str());
    program->Signal(SIGTERM);
    QCOMPARE(program->Wait(std::chrono::seconds(30)).value_or(-1), 0);
    tray.Signal(SIGTERM);
    tray.Wait(std::chrono::seconds(10));
}

void ProgramTest::withoutATrayClosingKeepsTheWindowOnTheTaskbar() {
    ServiceProcess service;
    DesktopSession session(service.port());
    auto program = session.Start({});
    QVERIFY(session.WaitForMainWindow(1));
    const std::string window = session.display.VisibleWindows(kMainTitle).front();
    // Closing would hide the window into a tray; with none it stays mapped (minimised) instead.
    QVERIFY(session.display.CloseWindow(window));
    QTest::qWait(1500);
    QVERIFY(program->Running());
    QCOMPARE(session.display.VisibleWindows(kMainTitle), std::vector<std::string>{window});

    // A second start hands over and ends; the first still has its one window up.
    auto second = session.Start({"systray"});
    QCOMPARE(second->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    QCOMPARE(session.display.VisibleWindows(kMainTitle), std::vector<std::string>{window});
    program->Signal(SIGTERM);
    QCOMPARE(program->Wait(std::chrono::seconds(30)).value_or(-1), 0);
}

void ProgramTest::userWhoMayNotConfigureIsToldWhatHelps_data() {
    QTest::addColumn<bool>("systray");
    QTest::newRow("at login with systray") << true;
    QTest::newRow("started by hand") << false;
}

void ProgramTest::userWhoMayNotConfigureIsToldWhatHelps() {
    QFETCH(bool, systray);
    if (getuid() != 0) QSKIP("running as another user needs root");
    ServiceProcess service;   // serves root and the group corvane only
    DesktopSession session(service.port());
    QCOMPARE(::chown(session.runtime.path().c_str(), 65534, 65534), 0);
    auto program = session.Start(systray ? std::vector<std::string>{"systray"} : std::vector<std::string>{}, {}, true);
    const std::string line =
        "Corvane: You are not a member of the group corvane that may configure Corvane. Ask an administrator to "
        "run: sudo usermod -aG corvane nobody, then log in again.\n";
    if (!systray) {
        // One message box, and nothing else; Return closes it and the program ends.
        QVERIFY(session.WaitForMainWindow(1));
        const std::string box = session.display.VisibleWindows(kMainTitle).front();
        QVERIFY(session.display.XDoTool({"windowactivate", "--sync", box}) ||
                session.display.XDoTool({"windowfocus", "--sync", box}));
        session.display.XDoTool({"key", "--window", box, "Return"});
    }
    // At login no dialog waits for an answer: the program ends by itself.
    QCOMPARE(program->Wait(std::chrono::seconds(60)).value_or(-1), 0);
    const std::string out = ReadFile(session.runtime / "corvane.out");
    QVERIFY2(out.find(line) != std::string::npos, out.c_str());
    QCOMPARE(out.find("Corvane:"), out.rfind("Corvane:"));   // said once
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());
}

void ProgramTest::badControlPortIsToldNotCrashed() {
    DesktopSession session(FreeLoopbackPort());
    const std::string text = "CORVANE_CONTROL_PORT is \"abc\"; it must be a port number from 1 to 65535";

    // With the tray switch: one line and an exit, never an abort.
    auto hidden = session.Start({"systray"}, {{"CORVANE_CONTROL_PORT", "abc"}});
    auto code = hidden->Wait(std::chrono::seconds(30));
    QVERIFY(code.has_value());
    QCOMPARE(*code, 1);
    const std::string output = ReadFile(session.runtime / "corvane.out");
    QCOMPARE(QString::fromStdString(output).trimmed(), QString::fromStdString("Corvane: " + text));
    QVERIFY(session.display.VisibleWindows(kMainTitle).empty());

    // With a window: the same text in a message box, then the same exit.
    auto shown = session.Start({}, {{"CORVANE_CONTROL_PORT", "abc"}});
    QVERIFY(WaitUntil([&] { return session.display.VisibleWindows(kMainTitle).size() == 1; },
                      std::chrono::seconds(30)));
    const std::string box = session.display.VisibleWindows(kMainTitle).front();
    QVERIFY(session.display.XDoTool({"windowactivate", "--sync", box}) ||
            session.display.XDoTool({"windowfocus", "--sync", box}));
    session.display.XDoTool({"key", "--window", box, "Return"});
    code = shown->Wait(std::chrono::seconds(30));
    QVERIFY(code.has_value());
    QCOMPARE(*code, 1);
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"
