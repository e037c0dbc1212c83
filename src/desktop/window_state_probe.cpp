/*
 * Describes the visible windows as JSON and sends that text to whoever connects to a local socket.
 * A client need not send a request: the connection itself makes the handler call Describe, write
 * the answer and disconnect. Describe walks the visible top-level windows and files their named
 * tab widgets, labels and trees under their object names. FromEnvironment decides whether there is
 * a probe at all.
 */
#include "desktop/window_state_probe.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "core/errors.h"
#include "desktop/elided_label.h"

namespace corvane {

namespace {

constexpr char kSocketVariable[] = "CORVANE_WINDOW_STATE_SOCKET";

// Hidden tabs are listed too, marked not visible, so a caption's place in the array equals its tab
// index.
QJsonObject PageList(const QTabWidget& tabs) {
    QJsonArray captions;
    const QTabBar* bar = tabs.tabBar();
    for (int i = 0; i < tabs.count(); ++i) {
        // tabRect is relative to the tab bar; mapToGlobal turns its centre into a screen position.
        const QPoint centre = bar->mapToGlobal(bar->tabRect(i).center());
        captions.append(QJsonObject{{QStringLiteral("text"), tabs.tabText(i)},
                                    {QStringLiteral("visible"), tabs.isTabVisible(i)},
                                    {QStringLiteral("x"), centre.x()},
                                    {QStringLiteral("y"), centre.y()}});
    }
    // Without tabs the current index is -1, and the current page is reported as an empty string.
    return {{QStringLiteral("current"), tabs.currentIndex() < 0 ? QString() : tabs.tabText(tabs.currentIndex())},
            {QStringLiteral("captions"), captions}};
}

// Only top-level items become rows; items nested below them are not reported.
QJsonObject List(const QTreeWidget& list) {
    QJsonArray headers, rows;
    for (int c = 0; c < list.columnCount(); ++c) headers.append(list.headerItem()->text(c));
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < list.columnCount(); ++c) row.append(list.topLevelItem(r)->text(c));
        rows.append(row);
    }
    return {{QStringLiteral("headers"), headers}, {QStringLiteral("rows"), rows}};
}

// The cast gives null for a label of another class, which then answers with its text as set,
// markup included.
QString Shown(const QLabel& label) {
    if (const auto* elided = qobject_cast<const ElidedLabel*>(&label)) return elided->ShownText();
    return label.text();
}

}  // namespace

WindowStateProbe::WindowStateProbe(const QString& socketPath, QObject* parent)
    : QObject(parent), server_(std::make_unique<QLocalServer>()) {
    // Limits the socket to the user's own access. The option has to be set before listen to take
    // effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath);   // left by an earlier run of the same test
    if (!server_->listen(socketPath))
        throw CorvaneError("cannot listen on " + socketPath.toStdString() + ": " + server_->errorString().toStdString());
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        // Takes every waiting connection, until nextPendingConnection returns null.
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // The socket belongs to the server, so without this each answered connection would
            // stay in memory until the server goes.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(Describe());
            socket->disconnectFromServer();   // after the bytes are written
        }
    });
}

// Defined here, where QLocalServer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
WindowStateProbe::~WindowStateProbe() = default;

std::unique_ptr<WindowStateProbe> WindowStateProbe::FromEnvironment() {
    const QString path = qEnvironmentVariable(kSocketVariable);
    // A variable set to an empty string counts as not set.
    if (path.isEmpty()) return nullptr;
    return std::make_unique<WindowStateProbe>(path);
}

QByteArray WindowStateProbe::Describe() {
    QJsonArray windows;
    QJsonObject pageLists, labels, lists;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        windows.append(QJsonObject{{QStringLiteral("name"), top->objectName()},
                                   {QStringLiteral("title"), top->windowTitle()},
                                   {QStringLiteral("active"), top->isActiveWindow()}});
        // findChildren searches all levels and also enters dialogs owned by this window, so a
        // widget may be met twice; the second time writes the same entry again. Where different
        // widgets share a name, the last one visited is kept.
        for (const QTabWidget* tabs : top->findChildren<QTabWidget*>())
            if (tabs->isVisible() && !tabs->objectName().isEmpty()) pageLists[tabs->objectName()] = PageList(*tabs);
        for (const QLabel* label : top->findChildren<QLabel*>())
            if (label->isVisible() && !label->objectName().isEmpty()) labels[label->objectName()] = Shown(*label);
        for (const QTreeWidget* list : top->findChildren<QTreeWidget*>())
            if (list->isVisible() && !list->objectName().isEmpty()) lists[list->objectName()] = List(*list);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("windows"), windows},
                                     {QStringLiteral("pageLists"), pageLists},
                                     {QStringLiteral("labels"), labels},
                                     {QStringLiteral("lists"), lists}})
               .toJson(QJsonDocument::Compact);
}

}  // namespace corvane
