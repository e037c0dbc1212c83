// Every dialog and message box shows its whole text: the error dialog, the About dialog and the
// program's message boxes, at the size they come up with. With CORVANE_SCREENSHOT_DIR set, each
// one is also saved there as a PNG (scripts/screenshots runs this under Xvfb for the docs).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "desktop/about_dialog.h"
#include "desktop/dns_entry_dialog.h"
#include "desktop/error_dialog.h"
#include "desktop/theme_icon.h"
#include "desktop/user_dialogs.h"

using namespace corvane;

namespace {

// How the program brings the box up.
enum class Box { Message, Question, Error };

}  // namespace

// Must stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after. Without it neither the Box column nor QFETCH(Box, kind) would work, since both
// carry the value in a QVariant.
Q_DECLARE_METATYPE(Box)

namespace {

// Saves the widget as NAME.png (NAME-x1.5.png under QT_SCALE_FACTOR=1.5) when asked to.
void Shoot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    // The factor is compared as text: "about" becomes about-x1.5.png under "1.5", but stays
    // about.png when the variable is unset, empty or exactly "1".
    const QString file = name + (scale.isEmpty() || scale == QStringLiteral("1") ? QString() : QStringLiteral("-x") + scale);
    QDir().mkpath(dir);
    // A folder that could not be made shows up here, as a failed save. A failing QVERIFY leaves
    // just this function: the test counts as failed, yet its caller runs on.
    QVERIFY(widget.grab().save(dir + QLatin1Char('/') + file + QStringLiteral(".png")));
}

// Each label and button is at least as large as its text needs, and inside the window.
void VerifyNothingCut(QWidget& window) {
    // This rectangle starts at (0, 0) in the window's own coordinates, so every child's position
    // is mapped to the window before it is compared.
    const QRect inside = window.rect();
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // isVisible() is false for the children of a window that is not shown, so callers show the
        // window first; otherwise nothing would be checked. A label that holds just a picture has
        // an empty text and is skipped here.
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QString what = window.objectName() + QLatin1Char('/') + label->objectName() + QStringLiteral(": ") +
                             label->text().left(40);
        // A wrapped label gets taller as it gets narrower, so its need is worked out for the width
        // it really has. Its width is not checked below, because its size hint is just one of many
        // widths that would do.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        QVERIFY2(label->height() >= needed, qPrintable(what));
        if (!label->wordWrap()) QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(what));
        QVERIFY2(inside.contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size())), qPrintable(what));
    }
    // No two texts or buttons lie on each other.
    QList<QWidget*> parts;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Labels without text count here too, so a text that runs over an icon is found.
        if (w->isVisible() && (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w))) parts << w;
    }
    for (int i = 0; i < parts.size(); ++i) {
        for (int j = i + 1; j < parts.size(); ++j) {
            const QRect a(parts[i]->mapTo(&window, QPoint(0, 0)), parts[i]->size());
            const QRect b(parts[j]->mapTo(&window, QPoint(0, 0)), parts[j]->size());
            // Neighbours may touch: a part 10 wide at x = 0 covers 0 to 9, and one that starts at
            // x = 10 shares no pixel with it.
            QVERIFY2(!a.intersects(b), qPrintable(parts[i]->objectName() + QStringLiteral(" / ") + parts[j]->objectName()));
        }
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisible()) continue;
        const QString what = window.objectName() + QLatin1Char('/') + button->text();
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(what));
        QVERIFY2(inside.contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())), qPrintable(what));
    }
}

}  // namespace

// Qt Test runs the slots in the order they are declared, after initTestCase. The _data slot is not
// a test itself; it fills the rows for the slot of the same name.
class DialogFitTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseDesktopIconTheme(); }   // the pictures the program shows
    void errorAndAboutDialogsFitAtLeastTheirDesignedSize();
    void messageBoxesShowTheirWholeText_data();
    void messageBoxesShowTheirWholeText();
    void dnsEntryFormOfEachProtocolFits();
};

void DialogFitTest::errorAndAboutDialogsFitAtLeastTheirDesignedSize() {
    TFormError error;
    // VerifyNothingCut looks at labels and buttons, not at the memo, whose text may scroll.
    error.Memo1->setPlainText(QStringLiteral("SMTP server said: 535 5.7.8 Authentication credentials invalid"));
    error.show();
    QVERIFY(QTest::qWaitForWindowExposed(&error));
    QVERIFY(error.width() >= 360 && error.height() >= 380);
    VerifyNothingCut(error);
    Shoot(error, QStringLiteral("error-dialog"));

    TFormAbout about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.width() >= 448 && about.height() >= 330);
    VerifyNothingCut(about);
    Shoot(about, QStringLiteral("about"));
}

// QFETCH finds the columns by name and type, so a change here must be made in the test below as
// well. The name column becomes both the box's object name and the name of its picture.
void DialogFitTest::messageBoxesShowTheirWholeText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Box>("kind");
    QTest::newRow("service not reachable")
        << "message-service-unreachable"
        << "Could not connect to the Corvane Service \r\ncomponent.  Please try to restart your \r\ncomputer.  "
           "If the problem persists \r\nreinstall the software or contact support."
        << Box::Message;
    QTest::newRow("not a member")
        << "message-not-a-member"
        << "You are not a member of the group corvane that may configure Corvane. Ask an administrator to run: "
           "sudo usermod -aG corvane alice, then log in again."
        << Box::Message;
    QTest::newRow("not saved")
        << "message-not-saved"
        << "The settings were not saved: Could not connect to 127.0.0.1:9522: Connection refused.\n\nYour changes "
           "are still in this window. Press Apply again once the Corvane Service runs."
        << Box::Message;
    QTest::newRow("email engine") << "message-email-engine"
                                  << "Corvane uses an email engine to send SMS \r\nText messages to your mobile "
                                     "device.  Please \r\nenter your email details first."
                                  << Box::Message;
    QTest::newRow("no opener") << "message-no-opener"
                               << "No web browser or file opener was found on this computer. Open this by hand:\n"
                                  "https://corvane.example/products/corvane/documentation/"
                               << Box::Message;
    QTest::newRow("test email sent") << "message-test-email-sent" << "Success: Test Email Sent" << Box::Message;
    QTest::newRow("blank address") << "message-blank-address" << "The Email Address cannot be blank." << Box::Message;
    QTest::newRow("settings not saved question")
        << "question-settings-not-saved" << "The configuration has been modified, would you like to save your changes?"
        << Box::Question;
    QTest::newRow("error") << "error-not-an-integer" << "'587 ' is not a valid integer value" << Box::Error;
}

void DialogFitTest::messageBoxesShowTheirWholeText() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(Box, kind);
    // The real box as the program shows it: looked at once it is up, then answered.
    bool seen = false;
    // The timer must be set before the box is opened: the calls below block until the box is
    // closed, and this runs from the box's own event loop. The references stay valid because the
    // test function is still waiting in that call.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box != nullptr);
        QTRY_VERIFY(box->isVisible());
        // VerifyNothingCut puts the object name into its failure messages, so this tells which box
        // failed.
        box->setObjectName(name);
        VerifyNothingCut(*box);
        QVERIFY(box->width() <= box->screen()->availableGeometry().width());
        Shoot(*box, name);
        seen = true;
        // Escape does nothing in a message box that has no escape button; Return then presses the
        // default one. The box has to close, or the blocking call would not return.
        QTest::keyClick(box, Qt::Key_Escape);
        if (box->isVisible()) QTest::keyClick(box, Qt::Key_Return);
    });
    QtUserDialogs dialogs;
    switch (kind) {
        case Box::Message: dialogs.ShowMessage(text); break;
        case Box::Question:
            // The answer is dropped, since just the look of the box matters here.
            dialogs.AskYesNo(QStringLiteral("Settings Not Saved"), text, UserDialogs::Icon::Question);
            break;
        case Box::Error: dialogs.ShowError(text); break;
    }
    // Fails when the call returned without the timer having looked at a box.
    QVERIFY(seen);
}

void DialogFitTest::dnsEntryFormOfEachProtocolFits() {
    DnsEntryDialog dialog(nullptr);
    auto* protocols = dialog.findChild<QComboBox*>(QStringLiteral("cboDnsProtocol"));
    // The count comes from the combo box, so a protocol added there is tested without a change
    // here.
    for (int i = 0; i < protocols->count(); ++i) {
        protocols->setCurrentIndex(i);
        // Fits the one reused dialog to the fields of the protocol just chosen, instead of keeping
        // the size it had for the one before.
        dialog.adjustSize();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        VerifyNothingCut(dialog);
        // The item's data is part of the file name, so two protocols with the same data would
        // overwrite each other's picture.
        Shoot(dialog, QStringLiteral("dns-entry-") + protocols->currentData().toString());
        dialog.hide();
    }
}

QTEST_MAIN(DialogFitTest)
#include "dialog_fit_test.moc"
