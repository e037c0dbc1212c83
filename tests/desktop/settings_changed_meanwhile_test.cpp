// Settings another client (corvanectl, a second window) changes while the window shows them,
// against the real CorvaneService: the window follows them when it is shown or activated, an
// unrelated Apply never writes the old values back, and an edit over such a change is saved only
// after a question that names the field.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::ServiceProcess;
using Kind = corvane::test::ScriptedDialogs::Kind;

namespace {

// Positions in the 18 values of SaveSettings and in the GetSettings reply.
constexpr int kSmtpValue = 5, kPhoneValue = 11;
constexpr int kSmtpLine = 9, kPhoneLine = 15;

// Another client's save, as corvanectl set makes it.
void ChangeElsewhere(const ServiceProcess& service, int value, const std::string& text) {
    const StringList all = service.GetSettings();
    StringList values(all.begin() + 4, all.end());
    values.at(static_cast<std::size_t>(value)) = text;
    service.SaveSettings(values);
}

struct Window : test::WindowUnderTest {
    explicit Window(const ServiceProcess& service) : WindowUnderTest(service.ClientOptions(), [] { return true; }) {}
    QLineEdit* Edit(const char* name) { return Control<QLineEdit>(*form, name); }
    QPushButton* Apply() { return Control<QPushButton>(*form, "btnApply"); }
    void Type(const char* name, const QString& text) {
        QLineEdit* edit = Edit(name);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

}  // namespace

class SettingsChangedMeanwhileTest : public QObject {
    Q_OBJECT
private slots:
    void shownWindowFollowsTheService();
    void unrelatedApplyKeepsTheOtherChange();
    void editOverAChangeAsksNamingTheField_data();
    void editOverAChangeAsksNamingTheField();
    void editBeforeActivationIsKeptAndAskedAbout();
};

void SettingsChangedMeanwhileTest::shownWindowFollowsTheService() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service);
    ChangeElsewhere(service, kPhoneValue, "5550100100");
    QCOMPARE(w.Edit("txtPhoneNumber")->text(), QStringLiteral("5555555555"));   // hidden: not read yet
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_COMPARE(w.Edit("txtPhoneNumber")->text(), QStringLiteral("5550100100"));
    QVERIFY(!w.Apply()->isEnabled());   // not an edit
    QVERIFY(w.dialogs.records.empty());
}

void SettingsChangedMeanwhileTest::unrelatedApplyKeepsTheOtherChange() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service);
    w.Type("txtSMTP", QStringLiteral("mail.example.net"));
    ChangeElsewhere(service, kPhoneValue, "5550100100");
    w.Apply()->click();
    QVERIFY(w.dialogs.records.empty());   // nothing of the user's is overwritten: no question
    const StringList stored = service.GetSettings();
    QCOMPARE(stored.at(kSmtpLine), std::string("mail.example.net"));
    QCOMPARE(stored.at(kPhoneLine), std::string("5550100100"));
    QCOMPARE(w.Edit("txtPhoneNumber")->text(), QStringLiteral("5550100100"));
    QVERIFY(!w.Apply()->isEnabled());
}

void SettingsChangedMeanwhileTest::editOverAChangeAsksNamingTheField_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("stored");   // the phone number the service has afterwards
    QTest::newRow("yes: the window's edit") << true << "5550100199";
    QTest::newRow("no: the service's value") << false << "5550100100";
}

void SettingsChangedMeanwhileTest::editOverAChangeAsksNamingTheField() {
    QFETCH(bool, overwrite);
    QFETCH(QString, stored);
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service);
    w.Type("txtPhoneNumber", QStringLiteral("5550100199"));
    w.Type("txtSMTP", QStringLiteral("mail.example.net"));
    ChangeElsewhere(service, kPhoneValue, "5550100100");
    w.dialogs.yesNoAnswers = {overwrite};
    w.Apply()->click();
    QCOMPARE(w.dialogs.Count(Kind::Question), 1);
    const QString question = w.dialogs.Texts(Kind::Question).first();
    QVERIFY2(question.contains(QStringLiteral("changed since this window read them: Mobile Phone Number.")),
             qPrintable(question));
    QVERIFY2(!question.contains(QStringLiteral("SMTP")), qPrintable(question));
    const StringList after = service.GetSettings();
    QCOMPARE(QString::fromStdString(after.at(kPhoneLine)), stored);
    QCOMPARE(w.Edit("txtPhoneNumber")->text(), stored);
    // No saves nothing: the other edit waits, Apply still offers it.
    QCOMPARE(after.at(kSmtpLine), overwrite ? std::string("mail.example.net") : std::string("127.0.0.1"));
    QCOMPARE(w.Apply()->isEnabled(), !overwrite);
    if (!overwrite) {
        w.Apply()->click();   // asked once: now it saves the rest
        QCOMPARE(w.dialogs.Count(Kind::Question), 1);
        QCOMPARE(service.GetSettings().at(kSmtpLine), std::string("mail.example.net"));
        QCOMPARE(service.GetSettings().at(kPhoneLine), std::string("5550100100"));
    }
}

void SettingsChangedMeanwhileTest::editBeforeActivationIsKeptAndAskedAbout() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.Type("txtPhoneNumber", QStringLiteral("5550100199"));
    ChangeElsewhere(service, kPhoneValue, "5550100100");
    ChangeElsewhere(service, kSmtpValue, "relay.example.org");
    w.form->hide();
    w.form->show();   // shown again: reads what changed
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QTRY_COMPARE(w.Edit("txtSMTP")->text(), QStringLiteral("relay.example.org"));
    QCOMPARE(w.Edit("txtPhoneNumber")->text(), QStringLiteral("5550100199"));   // the user's edit stays
    w.dialogs.yesNoAnswers = {true};
    w.Apply()->click();
    QCOMPARE(w.dialogs.Count(Kind::Question), 1);
    QVERIFY(w.dialogs.Texts(Kind::Question).first().contains(QStringLiteral(": Mobile Phone Number.")));
    QCOMPARE(service.GetSettings().at(kPhoneLine), std::string("5550100199"));
    QCOMPARE(service.GetSettings().at(kSmtpLine), std::string("relay.example.org"));
}

QTEST_MAIN(SettingsChangedMeanwhileTest)
#include "settings_changed_meanwhile_test.moc"
