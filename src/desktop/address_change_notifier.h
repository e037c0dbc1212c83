#pragma once
// The opt-in notification of a public-address change: while on, the status is asked for on a
// timer, and every status that carries a public address other than the last one seen shows a
// notification with the new and the old address. While off, it asks for nothing.
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace corvane {

class AddressChangeNotifier : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& summary, const QString& body)>;
    // refresh asks the service for the status (which comes back through StatusReceived).
    AddressChangeNotifier(std::function<void()> refresh, Notify notify, std::chrono::milliseconds interval,
                          QObject* parent = nullptr);

    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }

    static QString Summary();
    static QString Body(const QString& newAddress, const QString& oldAddress);

public slots:
    // Every status received, whoever asked for it. An empty address (the service has not
    // found one yet) is no change and is not remembered.
    void StatusReceived(const QString& publicIP);

private:
    std::function<void()> refresh_;
    Notify notify_;
    QTimer timer_;
    bool enabled_ = false;
    QString lastSeen_;
};

}  // namespace corvane
