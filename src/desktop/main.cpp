// Corvane: the desktop program. One instance per program file and desktop session; "systray"
// as the first parameter starts hidden with only the tray icon.
#include <QApplication>
#include <QSessionManager>
#include <QStyleFactory>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/environment.h"
#include "core/errors.h"
#include "desktop/error_dialog.h"
#include "desktop/hint_hide_pause.h"
#include "desktop/main_window.h"
#include "desktop/single_instance.h"
#include "desktop/system_tray.h"
#include "desktop/termination_signal.h"
#include "desktop/theme_icon.h"
#include "desktop/user_dialogs.h"
#include "desktop/window_state_probe.h"

using namespace corvane;

namespace {
// A service that accepts but never answers must not freeze the window for good.
constexpr std::chrono::seconds kControlTimeout{10};
constexpr int kHintHidePauseMs = 30000;
}  // namespace

int main(int argc, char* argv[]) {
    // Qt's local sockets need the application object; no window exists before the instance check.
    QApplication app(argc, argv);
    const QStringList parameters = app.arguments().mid(1);

    SingleInstance instance(SingleInstance::ForThisProgram());
    if (!instance.Start(parameters)) return 0;   // handed over to the running instance

    const bool startHidden = !parameters.isEmpty() && parameters.first() == QStringLiteral("systray");
    // The Run Program and FTP tabs stay hidden unless asked for, for testing.
    const bool showHiddenTabs = parameters.contains(QStringLiteral("--show-hidden-tabs"));

    QApplication::setApplicationName(QString::fromLatin1(AppName));
    UseDesktopIconTheme();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    app.setStyleSheet(QStringLiteral(
        "QToolTip { color: #ffffff; background-color: #1e1b4b; border: 1px solid #312e81; padding: 4px; }"));
    HintHidePause hints(kHintHidePauseMs);
    app.installEventFilter(&hints);

    TerminationSignal sigterm;
    QObject::connect(&sigterm, &TerminationSignal::received, &app, [] { QCoreApplication::exit(0); });

    QtUserDialogs dialogs;
    std::optional<ControlClientOptions> clientOptions;
    try {
        clientOptions.emplace();  // the service's port, from CORVANE_CONTROL_PORT when set
    } catch (const CorvaneError& e) {
        // Told, not crashed: nothing can be asked of the service without its port.
        std::fprintf(stderr, "Corvane: %s\n", e.what());
        if (!startHidden) dialogs.ShowError(QString::fromStdString(e.what()));
        return 1;
    }
    clientOptions->timeout = kControlTimeout;
    TFormMain formMain(dialogs, *clientOptions);
    QObject::connect(&formMain, &TFormMain::terminateRequested, &app, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    // A "systray" start where no tray is (yet) available: wait for one, else end, since nothing
    // of the program would be visible.
    std::unique_ptr<SystemTrayWait> trayWait;
    if (startHidden && !SystemTrayAvailable()) {
        trayWait = std::make_unique<SystemTrayWait>(SystemTrayAvailable, env::TrayWait());
        QObject::connect(trayWait.get(), &SystemTrayWait::trayAppeared, &formMain, &TFormMain::TrayAppeared);
        QObject::connect(trayWait.get(), &SystemTrayWait::timedOut, &app, [] {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(env::TrayWait()).count();
            std::fprintf(stderr,
                         "Corvane: no system tray appeared within %lld s, so the \"systray\" start ends here; "
                         "start Corvane without \"systray\" to open its window.\n",
                         static_cast<long long>(seconds));
            QCoreApplication::exit(0);
        });
    }
    QObject::connect(&instance, &SingleInstance::CmdLineReceived, &formMain, [&formMain, &trayWait](const QStringList&) {
        if (trayWait) trayWait->Cancel();   // the user asked for the window: the program stays
        formMain.ShowFromTray();            // the parameters themselves are not used
    });
    // End of the desktop session: no question, no blocking.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &formMain,
                     [&formMain](QSessionManager&) { formMain.SessionEndRequested(); }, Qt::DirectConnection);

    formMain.SetQuietStart(startHidden);
    formMain.FormCreate();
    TFormError formError(&formMain);
    formMain.SetFormError(&formError);
    if (formMain.QuitRequested()) return 0;
    if (showHiddenTabs) formMain.ShowHiddenTabs();
    if (!startHidden) formMain.show();
    if (trayWait) trayWait->Start();
    const auto windowStateProbe = WindowStateProbe::FromEnvironment();   // tests only
    return app.exec();
}
