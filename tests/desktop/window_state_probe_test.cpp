// The test-only window state socket: it tells only what is on screen (the current page's named
// labels and lists, visible windows), caption positions that lead back to their tabs, the text of
// an elided label as drawn; and nothing listens without its variable.
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/elided_label.h"
#include "desktop/window_state_probe.h"
#include "support/test_support.h"

using namespace corvane;

namespace {

// The page list of two pages: a status page with labels, a log page with a list.
struct Window {
    QWidget top;
    QTabWidget* tabs = new QTabWidget(&top);
    QLabel* address = new QLabel(QStringLiteral("Public IP Address: 198.51.100.77"));
    QLabel* unnamed = new QLabel(QStringLiteral("no name, not told"));
    ElidedLabel* narrow = new ElidedLabel(QStringLiteral("Computer Name: a-rather-long-host-name-that-does-not-fit"));
    QTreeWidget* log = new QTreeWidget;

    Window() {
        top.setObjectName(QStringLiteral("FormMain"));
        top.setWindowTitle(QStringLiteral("Corvane"));
        tabs->setObjectName(QStringLiteral("pages"));
        address->setObjectName(QStringLiteral("lblPublicIP"));
        narrow->setObjectName(QStringLiteral("lblComputerName"));
        narrow->setFixedWidth(80);
        log->setObjectName(QStringLiteral("lvLog"));
        log->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Public IP")});
        for (const auto& [date, ip] : {std::pair{"1/4/2027", "203.0.113.10"}, {"1/5/2027", "198.51.100.77"}})
            log->addTopLevelItem(new QTreeWidgetItem({QString::fromLatin1(date), QString::fromLatin1(ip)}));
        auto* status = new QWidget;
        auto* column = new QVBoxLayout(status);
        column->addWidget(address);
        column->addWidget(unnamed);
        column->addWidget(narrow);
        tabs->addTab(status, QStringLiteral("Status"));
        tabs->addTab(log, QStringLiteral("History Log"));
        tabs->addTab(new QWidget, QStringLiteral("Hidden Page"));
        tabs->setTabVisible(2, false);
        (new QVBoxLayout(&top))->addWidget(tabs);
        top.resize(500, 300);
    }
};

QJsonObject Ask(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(10000)) return {};
    QByteArray reply;
    // The answer comes from this thread's event loop: let it run while reading.
    const bool closed = QTest::qWaitFor(
        [&] {
            reply += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        },
        30000);
    reply += socket.readAll();
    return closed ? QJsonDocument::fromJson(reply).object() : QJsonObject{};
}

}  // namespace

class WindowStateProbeTest : public QObject {
    Q_OBJECT

private slots:
    void tellsWhatIsOnScreen();
    void listensOnlyWhenAsked();
};

void WindowStateProbeTest::tellsWhatIsOnScreen() {
    test::TempDir dir;
    const QString path = QString::fromStdString((dir / "state").string());
    WindowStateProbe probe(path);
    Window w;
    QWidget hiddenWindow;
    hiddenWindow.setObjectName(QStringLiteral("notShown"));
    w.top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.top));

    QJsonObject state = Ask(path);
    QCOMPARE(state[QStringLiteral("windows")].toArray().size(), 1);
    QCOMPARE(state[QStringLiteral("windows")][0][QStringLiteral("name")].toString(), QStringLiteral("FormMain"));
    const QJsonObject pages = state[QStringLiteral("pageLists")][QStringLiteral("pages")].toObject();
    QCOMPARE(pages[QStringLiteral("current")].toString(), QStringLiteral("Status"));
    const QJsonObject labels = state[QStringLiteral("labels")].toObject();
    QCOMPARE(labels.keys(), (QStringList{QStringLiteral("lblComputerName"), QStringLiteral("lblPublicIP")}));
    QCOMPARE(labels[QStringLiteral("lblPublicIP")].toString(), w.address->text());
    QCOMPARE(labels[QStringLiteral("lblComputerName")].toString(), w.narrow->ShownText());
    QVERIFY2(w.narrow->IsElided(), "the fixture's label should not fit");
    QVERIFY(state[QStringLiteral("lists")].toObject().isEmpty());   // the log page is not on screen

    // Each caption's position is on its own tab; the hidden page says so.
    const QJsonArray captions = pages[QStringLiteral("captions")].toArray();
    QCOMPARE(captions.size(), 3);
    QTabBar* bar = w.tabs->tabBar();
    for (int i = 0; i < 2; ++i) {
        const QPoint at(captions[i][QStringLiteral("x")].toInt(), captions[i][QStringLiteral("y")].toInt());
        QCOMPARE(bar->tabAt(bar->mapFromGlobal(at)), i);
        QVERIFY(captions[i][QStringLiteral("visible")].toBool());
    }
    QCOMPARE(captions[2][QStringLiteral("visible")].toBool(), false);

    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->mapFromGlobal(QPoint(captions[1][QStringLiteral("x")].toInt(),
                                                captions[1][QStringLiteral("y")].toInt())));
    state = Ask(path);
    QCOMPARE(state[QStringLiteral("pageLists")][QStringLiteral("pages")][QStringLiteral("current")].toString(),
             QStringLiteral("History Log"));
    QVERIFY(state[QStringLiteral("labels")].toObject().isEmpty());
    const QJsonObject log = state[QStringLiteral("lists")][QStringLiteral("lvLog")].toObject();
    QCOMPARE(log[QStringLiteral("headers")].toArray(), (QJsonArray{QStringLiteral("Date"), QStringLiteral("Public IP")}));
    QCOMPARE(log[QStringLiteral("rows")].toArray(),
             (QJsonArray{QJsonArray{QStringLiteral("1/4/2027"), QStringLiteral("203.0.113.10")},
                         QJsonArray{QStringLiteral("1/5/2027"), QStringLiteral("198.51.100.77")}}));

    w.top.hide();
    QVERIFY(Ask(path)[QStringLiteral("windows")].toArray().isEmpty());
}

void WindowStateProbeTest::listensOnlyWhenAsked() {
    test::TempDir dir;
    const std::string path = (dir / "state").string();
    {
        test::ScopedEnv unset("CORVANE_WINDOW_STATE_SOCKET", nullptr);
        QVERIFY(WindowStateProbe::FromEnvironment() == nullptr);
    }
    test::ScopedEnv set("CORVANE_WINDOW_STATE_SOCKET", path.c_str());
    const auto probe = WindowStateProbe::FromEnvironment();
    QVERIFY(probe != nullptr);
    QVERIFY(Ask(QString::fromStdString(path)).contains(QStringLiteral("windows")));
}

QTEST_MAIN(WindowStateProbeTest)
#include "window_state_probe_test.moc"
