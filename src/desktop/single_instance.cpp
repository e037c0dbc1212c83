#include "desktop/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "core/program_paths.h"

namespace corvane {

namespace {

constexpr char kConfirm = 'K';
// A hand-over is a few short parameters; anything larger is not ours.
constexpr qint64 kMaxMessage = 64 * 1024;

QByteArray Encode(const QStringList& parameters) {
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out << parameters;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed << static_cast<quint32>(payload.size());
    message.append(payload);
    return message;
}

// A private folder (0700, ours) for the socket when the session has no runtime folder.
QString PrivateTempFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/corvane-") + QString::number(getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return folder;
}

}  // namespace

SingleInstance::SingleInstance(QString serverPath, QObject* parent)
    : QObject(parent), serverPath_(std::move(serverPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::InstanceName(const QString& programPath, unsigned userId, const QString& display) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(programPath.toCaseFolded().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(userId));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(display.toUtf8());
    return QStringLiteral("corvane-") + QString::fromLatin1(hash.result().toHex().left(32));
}

QString SingleInstance::SocketPath(const QString& instanceName) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) folder = PrivateTempFolder();
    if (folder.isEmpty()) folder = QDir::tempPath();   // last resort; the socket itself is user-only
    return folder + QLatin1Char('/') + instanceName;
}

QString SingleInstance::ForThisProgram() {
    const QString program = QFileInfo(QString::fromStdString(ProgramPath().string())).canonicalFilePath();
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    return SocketPath(InstanceName(program, getuid(), display));
}

bool SingleInstance::Start(const QStringList& parameters, std::chrono::milliseconds confirmTimeout) {
    // Two attempts: a socket file left by a crashed instance is removed once and the listen retried.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (SendToFirst(parameters, confirmTimeout) == HandOver::Delivered) return false;
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(serverPath_)) {
            server_ = std::move(server);
            connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::AcceptConnection);
            return true;
        }
        if (server->serverError() != QAbstractSocket::AddressInUseError) break;
        // Nobody answered on an existing socket: it is stale unless someone started meanwhile.
        if (attempt == 0 && SendToFirst(parameters, confirmTimeout) == HandOver::Delivered) return false;
        QLocalServer::removeServer(serverPath_);
    }
    // The guard cannot be set up (no usable folder): run unguarded rather than not at all.
    return true;
}

SingleInstance::HandOver SingleInstance::SendToFirst(const QStringList& parameters,
                                                     std::chrono::milliseconds confirmTimeout) {
    QLocalSocket socket;
    socket.connectToServer(serverPath_);
    if (!socket.waitForConnected(2000)) return HandOver::NobodyListening;
    socket.write(Encode(parameters));
    socket.flush();
    // The first instance may be busy on its GUI thread (a blocking command); wait for its answer.
    // Without it we still end: one instance is running and two must never be.
    const auto deadline = std::chrono::steady_clock::now() + confirmTimeout;
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState &&
           std::chrono::steady_clock::now() < deadline) {
        socket.waitForBytesWritten(100);
        socket.waitForReadyRead(100);
    }
    return HandOver::Delivered;
}

void SingleInstance::AcceptConnection() {
    while (QLocalSocket* raw = server_->nextPendingConnection()) {
        QPointer<QLocalSocket> socket(raw);
        connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
        // A peer that never completes its message is dropped.
        QTimer::singleShot(10000, raw, [socket] {
            if (socket) socket->abort();
        });
        connect(raw, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket) return;
            const QByteArray data = socket->peek(kMaxMessage + 8);
            if (data.size() < 4) return;
            quint32 size = 0;
            QDataStream(data.left(4)) >> size;
            if (size > kMaxMessage) {
                socket->abort();
                return;
            }
            if (data.size() < 4 + static_cast<qint64>(size)) return;
            socket->read(4 + size);
            QStringList parameters;
            QDataStream in(data.mid(4, size));
            in >> parameters;
            socket->write(&kConfirm, 1);
            socket->flush();
            socket->disconnectFromServer();
            emit CmdLineReceived(parameters);
        });
    }
}

}  // namespace corvane
