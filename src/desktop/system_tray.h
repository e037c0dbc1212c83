#pragma once
// Whether a system tray is there to hold the icon, and the wait for one at a "systray" start.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace corvane {

using TrayAvailability = std::function<bool()>;

// The desktop's answer: an XEmbed tray on X11 or a StatusNotifier host on the session bus.
// GNOME without an extension and plain Wayland compositors have neither.
bool SystemTrayAvailable();

// A tray host may start after the autostart programs, so a "systray" start without a tray
// waits for one. If none comes within the limit, nothing of the program would ever be visible:
// timedOut asks the program to end.
class SystemTrayWait : public QObject {
    Q_OBJECT
public:
    SystemTrayWait(TrayAvailability available, std::chrono::milliseconds limit, QObject* parent = nullptr);

    void Start();    // exactly one of the signals follows, unless cancelled first
    void Cancel();   // the window was brought up by hand: the program stays
    bool Waiting() const { return poll_.isActive(); }

signals:
    void trayAppeared();
    void timedOut();

private:
    void Poll();

    TrayAvailability available_;
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point deadline_;
    QTimer poll_;
};

}  // namespace corvane
