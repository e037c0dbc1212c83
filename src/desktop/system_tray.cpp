/*
 * Waits for a system tray by asking four times a second until it appears or the limit passes.
 * Start sets the deadline and the timer, and Poll ends the wait with one signal. The running timer
 * is itself the waiting state.
 */
#include "desktop/system_tray.h"

#include <QSystemTrayIcon>

namespace corvane {

namespace {
constexpr std::chrono::milliseconds kPollInterval{250};
}  // namespace

bool SystemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

SystemTrayWait::SystemTrayWait(TrayAvailability available, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), available_(std::move(available)), limit_(limit) {
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &SystemTrayWait::Poll);
}

void SystemTrayWait::Start() {
    deadline_ = std::chrono::steady_clock::now() + limit_;
    poll_.start();
    // Answer at once when the tray is already there or there is nothing to wait for.
    QTimer::singleShot(0, this, &SystemTrayWait::Poll);
}

void SystemTrayWait::Cancel() { poll_.stop(); }

void SystemTrayWait::Poll() {
    // The single shot from Start can still arrive after Cancel; the stopped timer tells it to do
    // nothing.
    if (!poll_.isActive()) return;
    // Asked before the deadline, so even a zero limit finds a tray that is already there.
    if (available_()) {
        poll_.stop();
        emit trayAppeared();
    } else if (std::chrono::steady_clock::now() >= deadline_) {
        poll_.stop();
        emit timedOut();
    }
}

}  // namespace corvane
