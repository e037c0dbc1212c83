#pragma once
// One running Corvane per program file and desktop session. The first instance listens on a
// local socket; a later start hands its parameters over, the first confirms, and the later one ends.
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class QLocalServer;

namespace corvane {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // serverPath: the full path of the local socket (see SocketPath).
    explicit SingleInstance(QString serverPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket name of this program file in this session: a hash of the case-folded canonical
    // program path, the user id and the display (WAYLAND_DISPLAY, else DISPLAY).
    static QString InstanceName(const QString& programPath, unsigned userId, const QString& display);
    // Where the socket lives: the user's runtime folder, else a private folder in the temp folder.
    static QString SocketPath(const QString& instanceName);
    // The socket path for the running program.
    static QString ForThisProgram();

    // True when this process is the first instance and now listens. Otherwise the parameters went
    // to the first instance (which confirmed them, or did not answer within confirmTimeout) and the
    // caller ends with exit code 0.
    bool Start(const QStringList& parameters,
               std::chrono::milliseconds confirmTimeout = std::chrono::milliseconds(15000));

signals:
    // In the first instance: a later start handed over its parameters.
    void CmdLineReceived(const QStringList& parameters);

private:
    enum class HandOver { Delivered, NobodyListening };
    HandOver SendToFirst(const QStringList& parameters, std::chrono::milliseconds confirmTimeout);
    void AcceptConnection();

    QString serverPath_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace corvane
