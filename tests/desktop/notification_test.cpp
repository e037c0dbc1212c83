// The address-change notification: a notification server of the test's own owns
// org.freedesktop.Notifications on a private session bus, the window polls a scripted control
// server that counts the commands, and the user's choice lives in a configuration folder of the
// test's own.
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "desktop/address_change_notifier.h"
#include "desktop/desktop_notification.h"
#include "desktop/main_window.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/session_bus.h"
#include "support/window_controls.h"
#include "support/window_on_fake_service.h"

using namespace corvane;
using corvane::test::Control;

namespace {

// How often the window asks for the status in these tests (CORVANE_STATUS_POLL_MS).
constexpr int kPollMs = 150;
const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The notification service, as a desktop runs one.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString appName, summary, body;
    };
    std::vector<Received> received;

    explicit NotificationServer(const QString& busAddress)
        : bus_(QDBusConnection::connectToBus(busAddress, QStringLiteral("notification-server"))) {}
    ~NotificationServer() override { QDBusConnection::disconnectFromBus(QStringLiteral("notification-server")); }

    bool Start() {
        return bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                   QDBusConnection::ExportAllSlots) &&
               bus_.registerService(kService);
    }
    void Stop() {
        bus_.unregisterService(kService);
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

public slots:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        received.push_back({appName, summary, body});
        return static_cast<uint>(received.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    QDBusConnection bus_;
};

struct Harness : test::WindowOnFakeService {
    explicit Harness(const std::string& publicIP) : WindowOnFakeService("desk-01", publicIP) {
        SetPublicIP(publicIP);
        Open();
        server.ClearLog();
    }
    void SetPublicIP(const std::string& address) { SetStatus("desk-01", address, "10.0.0.1"); }
    int Polls() const { return server.Count("UpdateStatus"); }
};

void WaitPolls(int count) { QTest::qWait(kPollMs * count); }

}  // namespace

class NotificationTest : public QObject {
    Q_OBJECT
public:
    explicit NotificationTest(const test::PrivateSessionBus* bus) : bus_(bus) {}

private slots:
    void init();
    void cleanup();
    void changeShowsOneNotificationWithBothAddresses();
    void noChangeShowsNothing();
    void offAsksNothingAndShowsNothing();
    void choiceIsKeptInTheUsersOwnSettings();
    void withoutANotificationServiceTheFallbackShows();

private:
    void TurnOn(Harness& h) {
        Control<QCheckBox>(*h.form, "chkNotifyAddressChange")->click();
        QVERIFY(Control<QCheckBox>(*h.form, "chkNotifyAddressChange")->isChecked());
    }
    const test::PrivateSessionBus* bus_;
    std::unique_ptr<NotificationServer> server_;
};

void NotificationTest::init() {
    if (!bus_) QSKIP("dbus-daemon is needed");
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"), QStringLiteral("Corvane")).clear();
    server_ = std::make_unique<NotificationServer>(QString::fromStdString(bus_->address()));
    QVERIFY(server_->Start());
}

void NotificationTest::cleanup() { server_.reset(); }

void NotificationTest::changeShowsOneNotificationWithBothAddresses() {
    Harness h("198.51.100.1");
    TurnOn(h);
    QTRY_VERIFY(h.Polls() >= 2);   // once per interval
    h.SetPublicIP("203.0.113.77");
    QTRY_COMPARE(server_->received.size(), size_t(1));
    const auto& n = server_->received.front();
    QCOMPARE(n.appName, QStringLiteral("Corvane"));
    QCOMPARE(n.summary, QStringLiteral("Public IP address changed"));
    QCOMPARE(n.body, QStringLiteral("New address: 203.0.113.77\nPrevious address: 198.51.100.1"));
    // The new address is the one seen last: later polls report nothing more.
    const int polls = h.Polls();
    QTRY_VERIFY(h.Polls() >= polls + 3);
    QCOMPARE(server_->received.size(), size_t(1));
}

void NotificationTest::noChangeShowsNothing() {
    Harness h("198.51.100.1");
    TurnOn(h);
    QTRY_VERIFY(h.Polls() >= 4);
    // A status without a public address yet (the service's first check pending) is no change either.
    h.SetPublicIP("");
    const int polls = h.Polls();
    QTRY_VERIFY(h.Polls() >= polls + 2);
    h.SetPublicIP("198.51.100.1");
    QTRY_VERIFY(h.Polls() >= polls + 4);
    QTest::qWait(200);   // a notification call still on its way
    QVERIFY(server_->received.empty());
}

void NotificationTest::offAsksNothingAndShowsNothing() {
    Harness h("198.51.100.1");
    QVERIFY(!Control<QCheckBox>(*h.form, "chkNotifyAddressChange")->isChecked());   // off by default
    h.SetPublicIP("203.0.113.77");
    WaitPolls(6);
    QCOMPARE(h.server.Commands(), std::vector<std::string>{});
    // A refresh the user asks for sees the change, but shows nothing while off...
    h.form->UpdateStatus();
    QTest::qWait(300);
    QVERIFY(server_->received.empty());
    // ...and turning it on later does not report that old change as new.
    TurnOn(h);
    QTRY_VERIFY(h.Polls() >= 3);
    QTest::qWait(200);
    QVERIFY(server_->received.empty());
    // Off again: the polling stops.
    Control<QCheckBox>(*h.form, "chkNotifyAddressChange")->click();
    QTest::qWait(kPollMs);
    const int polls = h.Polls();
    WaitPolls(4);
    QCOMPARE(h.Polls(), polls);
}

void NotificationTest::choiceIsKeptInTheUsersOwnSettings() {
    {
        Harness h("198.51.100.1");
        TurnOn(h);
        // Not one of the service's settings: nothing to apply, nothing sent to the service.
        QVERIFY(!Control<QPushButton>(*h.form, "btnApply")->isEnabled());
        QCOMPARE(h.server.Count("SaveSettings"), 0);
        QSettings stored(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                         QStringLiteral("Corvane"));
        QCOMPARE(stored.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Corvane/Corvane.ini"));
        QVERIFY(QFileInfo::exists(stored.fileName()));
        QCOMPARE(stored.value(QStringLiteral("Notifications/AddressChange")).toBool(), true);
        // The user guide and the README name the file the program really writes.
        for (const char* doc : {"docs/user-guide.md", "README.md"}) {
            std::ifstream in(corvane::test::SourceDir() / doc);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            QVERIFY2(text.find("~/.config/Corvane/Corvane.ini") != std::string::npos, doc);
            QVERIFY2(text.find("Corvane.conf") == std::string::npos, doc);
        }
    }
    // The next start of the program finds it on.
    Harness next("198.51.100.1");
    QVERIFY(Control<QCheckBox>(*next.form, "chkNotifyAddressChange")->isChecked());
    QTRY_VERIFY(next.Polls() >= 1);
}

void NotificationTest::withoutANotificationServiceTheFallbackShows() {
    std::vector<QString> fallbackBodies;
    DesktopNotification notification([&](const QString&, const QString& body) { fallbackBodies.push_back(body); });
    notification.Show(QStringLiteral("s"), QStringLiteral("served"));
    QTRY_COMPARE(server_->received.size(), size_t(1));
    QTest::qWait(100);
    QVERIFY(fallbackBodies.empty());

    server_->Stop();   // nobody owns the name any more, and nothing can be started for it
    notification.Show(QStringLiteral("s"), QStringLiteral("fallback"));
    QTRY_COMPARE(fallbackBodies.size(), size_t(1));
    QCOMPARE(fallbackBodies.front(), QStringLiteral("fallback"));
    QCOMPARE(server_->received.size(), size_t(1));
}

int main(int argc, char* argv[]) {
    // Before the application object: Qt reads the bus address and the configuration folder once.
    corvane::test::TempDir config;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path().string()));
    qputenv("CORVANE_STATUS_POLL_MS", QByteArray::number(kPollMs));
    std::unique_ptr<corvane::test::PrivateSessionBus> bus;
    if (corvane::test::PrivateSessionBus::Available()) {
        bus = std::make_unique<corvane::test::PrivateSessionBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus->address()));
    }
    QApplication app(argc, argv);
    NotificationTest test(bus.get());
    return QTest::qExec(&test, argc, argv);
}

#include "notification_test.moc"
