// The phone number box against the real CorvaneService: a number typed or pasted as people write
// it is kept as its 10 digits; one that cannot be is not taken, the reason is shown, and a save
// of fewer digits is refused; nothing is ever stored cut.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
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

constexpr int kPhoneLine = 15;   // of GetSettings

void Paste(QLineEdit& edit, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    edit.paste();
}

}  // namespace

class PhoneNumberTest : public QObject {
    Q_OBJECT
private slots:
    void pastedNumbersAreReducedToTheirDigits_data();
    void pastedNumbersAreReducedToTheirDigits();
    void typingPastTenDigitsIsRefusedWithTheReason();
    void fewerDigitsAreRefusedAtApplyAndNotStored();
};

void PhoneNumberTest::pastedNumbersAreReducedToTheirDigits_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");    // what the box holds after the paste
    QTest::addColumn<bool>("refused");     // the reason line is shown
    QTest::newRow("brackets and dash") << "(555) 010-0100" << "5550100100" << false;
    QTest::newRow("dots") << "555.010.0100" << "5550100100" << false;
    QTest::newRow("+1 and blanks") << "+1 555 010 0100" << "5550100100" << false;
    QTest::newRow("leading 1") << "1-555-010-0100" << "5550100100" << false;
    QTest::newRow("another country: not taken, not cut") << "+44 7700 900123" << "" << true;
    QTest::newRow("twelve digits: not taken") << "555 010 0100 99" << "" << true;
}

void PhoneNumberTest::pastedNumbersAreReducedToTheirDigits() {
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());   // Apply needs the email settings
    test::WindowUnderTest w(service.ClientOptions());
    auto& f = w.OnPage("tabTextMessage");
    auto* phone = Control<QLineEdit>(f, "txtPhoneNumber");
    auto* reason = Control<QLabel>(f, "lblPhoneNumberProblem");
    phone->clear();
    Paste(*phone, pasted);
    QCOMPARE(phone->text(), shown);
    QCOMPARE(reason->isVisibleTo(&f), refused);
    if (refused) QVERIFY2(reason->text().startsWith(QStringLiteral("Not taken: '") + pasted + "'"), qPrintable(reason->text()));
    // Taken numbers are saved as the 10 digits.
    if (!refused) {
        Control<QPushButton>(f, "btnApply")->click();
        QCOMPARE(QString::fromStdString(service.GetSettings().at(kPhoneLine)), shown);
    }
}

void PhoneNumberTest::typingPastTenDigitsIsRefusedWithTheReason() {
    ServiceProcess service;
    test::WindowUnderTest w(service.ClientOptions());
    auto& f = w.OnPage("tabTextMessage");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto* phone = Control<QLineEdit>(f, "txtPhoneNumber");
    auto* reason = Control<QLabel>(f, "lblPhoneNumberProblem");
    phone->clear();
    phone->setFocus();
    QTest::keyClicks(phone, QStringLiteral("555-010-01009"));
    QCOMPARE(phone->text(), QStringLiteral("5550100100"));
    QVERIFY(reason->isVisible());
    QVERIFY2(reason->text().contains(QStringLiteral("10 digits, not 11")), qPrintable(reason->text()));
    // The next edit that is taken clears the reason.
    QTest::keyClick(phone, Qt::Key_Backspace);
    QVERIFY(!reason->isVisible());
}

void PhoneNumberTest::fewerDigitsAreRefusedAtApplyAndNotStored() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());   // text alerts off, 5555555555
    test::WindowUnderTest w(service.ClientOptions());
    auto& f = w.OnPage("tabTextMessage");
    auto* phone = Control<QLineEdit>(f, "txtPhoneNumber");
    phone->clear();
    QTest::keyClicks(phone, QStringLiteral("12345"));
    Control<QPushButton>(f, "btnApply")->click();
    QCOMPARE(w.dialogs.Count(Kind::Message), 1);
    QVERIFY2(w.dialogs.Texts(Kind::Message).first().contains(QStringLiteral("The phone number is 10 digits, not 5: '12345'")),
             qPrintable(w.dialogs.Texts(Kind::Message).first()));
    QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());
    QCOMPARE(service.GetSettings().at(kPhoneLine), std::string("5555555555"));
}

QTEST_MAIN(PhoneNumberTest)
#include "phone_number_test.moc"
