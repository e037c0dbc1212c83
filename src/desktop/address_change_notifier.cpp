/*
 * Polls through a timer while switched on and compares each reported address with the last one to
 * decide whether to notify; answers to the poll come back through the same slot as all other
 * statuses.
 */
#include "desktop/address_change_notifier.h"

namespace corvane {

AddressChangeNotifier::AddressChangeNotifier(std::function<void()> refresh, Notify notify,
                                             std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), refresh_(std::move(refresh)), notify_(std::move(notify)) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, [this] { refresh_(); });
}

// The first refresh comes one full interval after switching on, and enabling again while on
// restarts that wait.
void AddressChangeNotifier::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) timer_.start();
    else timer_.stop();
}

QString AddressChangeNotifier::Summary() { return QStringLiteral("Public IP address changed"); }

QString AddressChangeNotifier::Body(const QString& newAddress, const QString& oldAddress) {
    return QStringLiteral("New address: ") + newAddress + QStringLiteral("\nPrevious address: ") + oldAddress;
}

void AddressChangeNotifier::StatusReceived(const QString& publicIP) {
    if (publicIP.isEmpty()) return;
    // Copied before lastSeen_ is overwritten, as the message needs both. The first address has no
    // predecessor and stays silent.
    const QString previous = lastSeen_;
    lastSeen_ = publicIP;
    // Seen while off too, so turning it on never reports an old change as new.
    if (enabled_ && !previous.isEmpty() && previous != publicIP) notify_(Summary(), Body(publicIP, previous));
}

}  // namespace corvane
