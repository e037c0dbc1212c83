#pragma once
// For tests of the whole program under a real display: when CORVANE_WINDOW_STATE_SOCKET names a
// path, a local socket there answers each connection with what the windows show, as one JSON
// object (visible windows, each page list's current page and caption positions on the screen,
// the texts of visible named labels, the rows of visible named lists), and closes. Without the
// variable nothing listens; the single-instance socket is not involved.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace corvane {

class WindowStateProbe : public QObject {
    Q_OBJECT
public:
    explicit WindowStateProbe(const QString& socketPath, QObject* parent = nullptr);
    ~WindowStateProbe() override;

    // A probe when the environment asks for one, else null.
    static std::unique_ptr<WindowStateProbe> FromEnvironment();

    // What the visible windows show now, as the socket sends it.
    static QByteArray Describe();

private:
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace corvane
