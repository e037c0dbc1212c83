// The Status page follows the real CorvaneService: refreshed after a successful Apply and after
// Check Now, a line of its own when Check Now cannot reach the service, Check Now where it was
// whatever the page shows, and a line per DNS entry with its last result.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/lookup_page.h"
#include "support/service_process.h"
#include "support/test_support.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::ServiceProcess;

namespace {

struct Window : test::WindowUnderTest {
    explicit Window(const ServiceProcess& service) : WindowUnderTest(service.ClientOptions(), [] { return true; }) {}
    QString Text(const char* label) { return Control<QLabel>(*form, label)->text(); }
    bool Shown(const char* label) { return Control<QLabel>(*form, label)->isVisibleTo(Control<QWidget>(*form, "tabStatus")); }
    int CheckNowTop() {
        auto* button = Control<QPushButton>(*form, "btnCheckNow");
        return button->mapTo(form.get(), QPoint(0, 0)).y();
    }
};

}  // namespace

class StatusFollowsServiceTest : public QObject {
    Q_OBJECT
private slots:
    void applyAfterTheServiceCameBackRefreshesTheStatus();
    void checkNowWithoutTheServiceSaysSoOnThePageAndNothingMoves();
    void oneLinePerDnsEntry();
    void aChannelWhoseLastSendFailedSaysSo();
};

void StatusFollowsServiceTest::applyAfterTheServiceCameBackRefreshesTheStatus() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service);
    service.Stop();
    w.form->UpdateStatus();
    QCOMPARE(w.Text("lblComputerName"), QString::fromLatin1(kServiceNotReachable));
    service.Start();
    w.OnPage("tabEmail");
    Control<QLineEdit>(*w.form, "txtSMTP")->setText(QStringLiteral("mail.example.net"));
    Control<QPushButton>(*w.form, "btnApply")->click();
    QVERIFY(w.dialogs.records.empty());
    QVERIFY2(w.Text("lblComputerName").startsWith(QStringLiteral("Computer Name: ")), qPrintable(w.Text("lblComputerName")));
}

void StatusFollowsServiceTest::checkNowWithoutTheServiceSaysSoOnThePageAndNothingMoves() {
    ServiceProcess service;
    Window w(service);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->CheckNow1Click();   // a check: the last check's and the next one's lines
    QTRY_VERIFY(w.Shown("lblLastCheck"));
    const int top = w.CheckNowTop();

    service.Stop();
    w.dialogs.Clear();
    w.form->CheckNow1Click();
    const QString line = w.Text("lblLastCheck");
    QVERIFY2(line.startsWith(QStringLiteral("Check Now: the Corvane Service could not be reached: Could not connect to "
                                            "127.0.0.1:") + QString::number(service.port())),
             qPrintable(line));
    QVERIFY(w.Shown("lblLastCheck"));
    QCOMPARE(w.CheckNowTop(), top);
    // Nothing reported about the checks at all (the service gone, no line): still in place.
    w.form->UpdateStatus();
    QVERIFY(!w.Shown("lblLastCheck"));
    QApplication::processEvents();
    QCOMPARE(w.CheckNowTop(), top);
}

void StatusFollowsServiceTest::oneLinePerDnsEntry() {
    ServiceProcess service;
    Window w(service);
    w.form->tabStatusShow();
    QVERIFY(!w.Shown("lblDnsEntries"));
    for (const char* host : {"myhome", "office"}) {
        ControlClient(service.ClientOptions())
            .SaveDnsEntry({{"Action", "add"}, {"Entry", host}, {"Protocol", "duckdns"}, {"Hostname", host},
                           {"Token", "duck-token-5"}});
    }
    w.form->tabStatusShow();
    QVERIFY(w.Shown("lblDnsEntries"));
    const QStringList lines = w.Text("lblDnsEntries").split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(QStringLiteral("myhome: ")) && lines[1].startsWith(QStringLiteral("office: ")),
             qPrintable(lines.join(QLatin1Char('|'))));
}

void StatusFollowsServiceTest::aChannelWhoseLastSendFailedSaysSo() {
    test::LookupPage page;
    page.SetScript({test::PageReply::Address("203.0.113.5")});
    ServiceProcess service(ServiceProcess::DefaultCarriers(), page.Url());
    // The start's own check ends first: with text alerts already on, it could be the change.
    QTRY_VERIFY_WITH_TIMEOUT(ControlClient(service.ClientOptions()).GetLastCheck().last.has_value(), 60000);
    // Text alerts on, through a mail server that is not there.
    StringList values = test::FilledSettings();
    values[0] = "0";    // EmailEnabled
    values[1] = "-1";   // SMSTextEnabled
    values[6] = std::to_string(test::FreeLoopbackPort());   // SMTPPort: nothing listens
    service.SaveSettings(values);
    Window w(service);
    w.form->tabStatusShow();
    QVERIFY(!w.Shown("lblAlertFailures"));
    page.SetScript({test::PageReply::Address("203.0.113.77")});
    w.form->CheckNow1Click();   // a change: the text alert goes out and fails
    QVERIFY(w.Shown("lblAlertFailures"));
    const QString line = w.Text("lblAlertFailures");
    QVERIFY2(line.startsWith(QStringLiteral("Text alerts: the last one failed: ")), qPrintable(line));
    QVERIFY2(line.size() > int(sizeof("Text alerts: the last one failed: ")), qPrintable(line));
    // The Text Message page says it too; the Email page, whose alert is off, does not.
    auto* text = Control<QLabel>(*Control<QWidget>(*w.form, "tabTextMessage"), "lblLastFailure");
    auto* email = Control<QLabel>(*Control<QWidget>(*w.form, "tabEmail"), "lblLastFailure");
    QCOMPARE(text->text(), line);
    QVERIFY(text->isVisibleTo(Control<QWidget>(*w.form, "tabTextMessage")));
    QVERIFY(!email->isVisibleTo(Control<QWidget>(*w.form, "tabEmail")));
}

QTEST_MAIN(StatusFollowsServiceTest)
#include "status_follows_service_test.moc"
