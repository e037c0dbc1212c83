// The Push page against the real CorvaneService and a web hook of the test's own: save, reload,
// a test push that arrives and one that fails, and the page against a service that does not
// know the named-settings commands.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "common/named_values.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "support/fake_control_server.h"
#include "support/lookup_page.h"
#include "support/scripted_dialogs.h"
#include "support/window_controls.h"
#include "support/service_process.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::LookupPage;
using corvane::test::PageReply;
using corvane::test::ScriptedDialogs;
using corvane::test::ServiceProcess;
using Kind = ScriptedDialogs::Kind;

namespace {

struct Window {
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;

    explicit Window(ControlClientOptions options) {
        form = std::make_unique<TFormMain>(dialogs, options);
        form->FormCreate();
    }
    // The push settings are fetched when the page is first shown.
    TFormMain& OnPushPage() {
        Control<QTabWidget>(*form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*form, "tabPush"));
        return *form;
    }
};

}  // namespace

class MainWindowPushTest : public QObject {
    Q_OBJECT

private slots:
    void pushTabSitsAfterTextMessage();
    void presetSaveAndReloadThroughTheService();
    void testPushArrivesOrShowsTheFailure();
    void olderServiceShowsThatPushIsNotSupported();
};

void MainWindowPushTest::pushTabSitsAfterTextMessage() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    w.OnPushPage();
    QTabWidget* pager = Control<QTabWidget>(*w.form, "AdvOfficePager1");
    QCOMPARE(pager->indexOf(Control<QWidget>(*w.form, "tabPush")), pager->indexOf(Control<QWidget>(*w.form, "tabTextMessage")) + 1);
    QCOMPARE(pager->tabText(pager->indexOf(Control<QWidget>(*w.form, "tabPush"))), QStringLiteral("Push"));
    QVERIFY(Control<QLabel>(*w.form, "lblPushUnsupported")->isHidden());
    QVERIFY(Control<QLineEdit>(*w.form, "txtWebhookURL")->isEnabled());
    QVERIFY(!Control<OnOffSwitch>(*w.form, "SwitchPushAlerts")->isOn());
}

void MainWindowPushTest::presetSaveAndReloadThroughTheService() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    {
        Window w(service.ClientOptions());
        TFormMain& f = w.OnPushPage();
        QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
        const int ntfy = Control<QComboBox>(f, "cboPushPreset")->findText(QStringLiteral("ntfy"));
        QVERIFY(ntfy > 0);
        emit Control<QComboBox>(f, "cboPushPreset")->activated(ntfy);   // as a choice in the list
        QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());
        QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->text(), QStringLiteral("https://ntfy.sh/<your topic>"));
        QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->selectedText(), QStringLiteral("<your topic>"));
        QCOMPARE(Control<QPlainTextEdit>(f, "txtWebhookHeaders")->toPlainText(), QStringLiteral("Title: Corvane Alert"));
        Control<QLineEdit>(f, "txtWebhookURL")->setText(QStringLiteral("https://ntfy.example/home-alerts"));
        Control<QPlainTextEdit>(f, "txtWebhookHeaders")->setPlainText(QStringLiteral("Title: Corvane Alert\nPriority: high"));
        QTest::mouseClick(Control<OnOffSwitch>(f, "SwitchPushAlerts"), Qt::LeftButton, {}, Control<OnOffSwitch>(f, "SwitchPushAlerts")->rect().center());
        f.btnApplyClick();
        QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
        QVERIFY(w.dialogs.records.empty());
    }
    Window again(service.ClientOptions());
    TFormMain& f = again.OnPushPage();
    QVERIFY(Control<OnOffSwitch>(f, "SwitchPushAlerts")->isOn());
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->text(), QStringLiteral("https://ntfy.example/home-alerts"));
    QCOMPARE(Control<QComboBox>(f, "cboWebhookMethod")->currentText(), QStringLiteral("POST"));
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookContentType")->text(), QStringLiteral("text/plain; charset=utf-8"));
    QCOMPARE(Control<QPlainTextEdit>(f, "txtWebhookHeaders")->toPlainText(), QStringLiteral("Title: Corvane Alert\nPriority: high"));
    QVERIFY(Control<QPlainTextEdit>(f, "txtWebhookBody")->toPlainText().startsWith(QStringLiteral("[[ComputerName]]: the public IP")));
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
    // The 18 settings of SaveSettings are untouched by the push settings.
    const StringList all = service.GetSettings();
    QCOMPARE(StringList(all.begin() + 4, all.end()), test::FilledSettings());
}

void MainWindowPushTest::testPushArrivesOrShowsTheFailure() {
    ServiceProcess service;
    LookupPage hook;
    Window w(service.ClientOptions());
    TFormMain& f = w.OnPushPage();
    Control<QLineEdit>(f, "txtWebhookURL")->setText(QString::fromStdString(hook.Url("/push?token=abc")));
    Control<QComboBox>(f, "cboWebhookMethod")->setCurrentText(QStringLiteral("PUT"));
    Control<QLineEdit>(f, "txtWebhookContentType")->setText(QStringLiteral("application/json"));
    Control<QPlainTextEdit>(f, "txtWebhookHeaders")->setPlainText(QStringLiteral("X-Key: k1"));
    Control<QPlainTextEdit>(f, "txtWebhookBody")->setPlainText(QStringLiteral("{\"host\": \"[[ComputerName]]\", \"ip\": \"[[PublicIPAddress]]\"}"));

    hook.SetScript({PageReply::Address("ok")});
    f.btnSendTestPushClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: Test Push Sent")});
    const auto requests = hook.Requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].method, std::string("PUT"));
    QCOMPARE(requests[0].Header("X-Key"), std::string("k1"));
    QCOMPARE(requests[0].body, "{\"host\": \"" + f.ComputerName + "\", \"ip\": \"" + f.PublicIP + "\"}");

    w.dialogs.Clear();
    hook.SetScript({PageReply::Status(403)});
    QString memo;
    w.dialogs.onModal = [&memo](QDialog& dialog) {
        memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    };
    f.btnSendTestPushClick();
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(w.dialogs.Count(Kind::Modal), 1);
    QVERIFY2(memo.contains(QStringLiteral("HTTP 403")), qPrintable(memo));
    QVERIFY2(!memo.contains(QStringLiteral("token=abc")) && !memo.contains(QStringLiteral("k1")), qPrintable(memo));

    w.dialogs.Clear();
    Control<QLineEdit>(f, "txtWebhookURL")->clear();
    f.btnSendTestPushClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("The Push URL cannot be blank.")});
    QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->currentWidget(), Control<QWidget>(f, "tabPush"));
}

void MainWindowPushTest::olderServiceShowsThatPushIsNotSupported() {
    FakeControlServer older;   // answers the four commands of old and closes any other
    older.SetReply("GetSettings", FakeControlServer::SettingsReply("OLDBOX", "203.0.113.9", "10.0.0.2",
                                                                   test::FilledSettings()));
    older.SetReply("UpdateStatus", {"3", "OLDBOX", "203.0.113.9", "10.0.0.2"});
    older.SetReply("GetCellularProviders", {"0"});
    Window w(older.ClientOptions());
    // Creating the window sends the three commands of old and the IPv6 question, which an older
    // service closes; the push settings are asked for only when their page is shown.
    QCOMPARE(older.Commands(), (std::vector<std::string>{"GetCellularProviders", "GetSettings", "UpdateStatus",
                                                         "GetPublicIPv6"}));
    TFormMain& f = w.OnPushPage();
    QCOMPARE(older.Commands().back(), std::string("GetNamedSettings"));
    QVERIFY(!f.QuitRequested());
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(!Control<QLabel>(f, "lblPushUnsupported")->isHidden());
    QVERIFY(Control<QLabel>(f, "lblPushUnsupported")->text().contains(QStringLiteral("does not support push alerts")));
    QVERIFY(!Control<QLineEdit>(f, "txtWebhookURL")->isEnabled());
    QVERIFY(!Control<QPushButton>(f, "btnSendTestPush")->isEnabled());

    older.ClearLog();
    Control<QLineEdit>(f, "txtEmail")->setText(QStringLiteral("new@example.com"));
    f.btnApplyClick();
    // The checked save, closed by the older service, then the plain one; no named save.
    QCOMPARE(older.Commands(), (std::vector<std::string>{"SaveSettingsChecked", "SaveSettings"}));
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
}

QTEST_MAIN(MainWindowPushTest)
#include "main_window_push_test.moc"
