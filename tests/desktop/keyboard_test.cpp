// The window by keyboard alone, against the real service: Escape in a field closes as Cancel
// does, Up and Down walk the page list, Enter in a settings field applies and on a button
// presses that button.
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/served_window.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

namespace {

constexpr int kSmtpServerLine = 9;   // in the GetSettings answer

struct Window : corvane::test::ServedWindow {
    // A field of a page, shown and focused, its text replaced as if typed.
    QLineEdit* TypeInto(const char* page, const char* field, const QString& text) {
        Pager()->setCurrentWidget(Control<QWidget>(*form, page));
        auto* edit = Control<QLineEdit>(*form, field);
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return edit;
    }
    std::string StoredSmtpServer() const { return service.GetSettings().at(kSmtpServerLine); }
};

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void escapeInAFieldClosesAsCancel();
    void upAndDownWalkThePageList();
    void enterInAFieldAppliesAndSendsNoTestEmail_data();
    void enterInAFieldAppliesAndSendsNoTestEmail();
    void enterOnAButtonPressesIt();
};

void KeyboardTest::escapeInAFieldClosesAsCancel() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QLineEdit* smtp = w.TypeInto("tabEmail", "txtSMTP", QStringLiteral("typed.example.net"));
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());
    QTest::keyClick(smtp, Qt::Key_Escape);
    QVERIFY(!w.form->isVisible());
    QVERIFY(w.form->HiddenIntoTray());
    QCOMPARE(w.dialogs.records.size(), size_t(0));   // no question: the edit is thrown away
    QCOMPARE(smtp->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.StoredSmtpServer(), std::string("127.0.0.1"));
}

void KeyboardTest::upAndDownWalkThePageList() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    QTabBar* list = w.Pager()->tabBar();
    list->setFocus(Qt::TabFocusReason);
    const auto shown = [&w] { return w.Pager()->tabText(w.Pager()->currentIndex()); };
    QCOMPARE(shown(), QStringLiteral("Status"));
    // Down to the end, past the hidden Run Program and FTP pages, and no further.
    QStringList down;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(list, Qt::Key_Down);
        down << shown();
    }
    QCOMPARE(down, (QStringList{"Email", "Text Message", "Push", "DNS", "Options", "History Log", "History Log"}));
    QStringList up;
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(list, Qt::Key_Up);
        up << shown();
    }
    QCOMPARE(up, (QStringList{"Options", "DNS", "Push", "Text Message", "Email", "Status", "Status"}));
    QVERIFY(list->hasFocus());   // the list keeps the focus while it walks
}

void KeyboardTest::enterInAFieldAppliesAndSendsNoTestEmail_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void KeyboardTest::enterInAFieldAppliesAndSendsNoTestEmail() {
    QFETCH(int, key);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    auto* apply = Control<QPushButton>(*w.form, "btnApply");
    // Nothing edited: Enter does nothing at all.
    w.Pager()->setCurrentWidget(Control<QWidget>(*w.form, "tabEmail"));
    Control<QLineEdit>(*w.form, "txtSMTPPort")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Control<QLineEdit>(*w.form, "txtSMTPPort"), Qt::Key(key));
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(w.form->isVisible());

    QLineEdit* smtp = w.TypeInto("tabEmail", "txtSMTP", QStringLiteral("typed.example.net"));
    QVERIFY(apply->isEnabled());
    QTest::keyClick(smtp, Qt::Key(key));
    QCOMPARE(w.StoredSmtpServer(), std::string("typed.example.net"));
    QVERIFY(!apply->isEnabled());
    QVERIFY(w.form->isVisible());   // Apply, not OK: the window stays
    QVERIFY(smtp->hasFocus());
    // No test email, no message: a test would have told its outcome.
    QCOMPARE(w.dialogs.records.size(), size_t(0));
}

void KeyboardTest::enterOnAButtonPressesIt() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
    // Send Test Email with the address left out: its check answers, so the button was pressed.
    QLineEdit* email = w.TypeInto("tabEmail", "txtEmail", QString());
    QTest::keyClick(email, Qt::Key_Backspace);
    auto* send = Control<QPushButton>(*w.form, "AdvGlowButton1");
    send->setFocus(Qt::TabFocusReason);
    QTest::keyClick(send, Qt::Key_Return);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("The Email Address cannot be blank.")});
    QVERIFY(Control<QPushButton>(*w.form, "btnApply")->isEnabled());   // nothing applied

    // Cancel by Enter: the window goes into the tray, the edit thrown away.
    auto* cancel = Control<QPushButton>(*w.form, "AdvGlowButton3");
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Enter);
    QVERIFY(!w.form->isVisible());
    QCOMPARE(email->text(), QString::fromStdString(corvane::test::FilledSettings().at(4)));
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
