#pragma once
// A desktop notification through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Where the bus has no such service, or it refuses, the
// fallback shows the text instead (the tray icon's message).
#include <QObject>
#include <QString>
#include <functional>

namespace corvane {

class DesktopNotification : public QObject {
    Q_OBJECT
public:
    using Fallback = std::function<void(const QString& summary, const QString& body)>;
    explicit DesktopNotification(Fallback fallback, QObject* parent = nullptr);

    // Returns at once: the call to the service is answered later, on the event loop, so a
    // slow or hung notification service never blocks the window.
    void Show(const QString& summary, const QString& body);

private:
    Fallback fallback_;
};

}  // namespace corvane
