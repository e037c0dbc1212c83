// The help menu, the About dialog and the error dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/about_dialog.h"
#include "desktop/error_dialog.h"
#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using test::ScriptedDialogs;
using Kind = ScriptedDialogs::Kind;

namespace {

// Sets or clears an environment variable for one scope, through Qt's lock on the environment:
// Qt Test's watchdog thread reads it while the test runs.
class ScopedEnv {
public:
    // The old value is read before it is replaced. Passing nullopt removes the variable, while an
    // empty string goes through qputenv; the tests below treat these as two cases.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name).toStdString();
        if (value) {
            qputenv(name, QByteArray::fromStdString(*value));
        } else {
            qunsetenv(name);
        }
    }
    // A variable that was not set before is removed again instead of being left empty, so the next
    // test starts from the same environment.
    ~ScopedEnv() {
        if (old_) {
            qputenv(name_, QByteArray::fromStdString(*old_));
        } else {
            qunsetenv(name_);
        }
    }
    // A copy would restore the old value a second time, at the end of its own scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object; the callers pass
    // string literals.
    const char* name_;
    // Empty when the variable was not set, which differs from a variable set to an empty text.
    std::optional<std::string> old_;
};

// The callers declare the dialogs before the window, so the window is destroyed first and the
// reference handed to it stays good for its whole life.
std::unique_ptr<TFormMain> MakeWindow(ScriptedDialogs& dialogs) {
    ControlClientOptions options;
    options.port = test::FreeLoopbackPort();
    options.timeout = std::chrono::milliseconds(2000);
    return std::make_unique<TFormMain>(dialogs, options);
}

}  // namespace

// Each test builds its own window or dialog, so none depends on what another one left behind. The
// help menu test runs once for each of the seven rows of its _data slot.
class HelpDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void helpMenuOpensTheDocumentationAndTheSite_data();
    void helpMenuOpensTheDocumentationAndTheSite();
    void aboutShowsNameVersionAndThisYear();
    void aboutLinksTheGuide();
    void errorDialogWithoutSupportAddress();
    void aboutInTheYear2030();
    void versionHasFourNumbers();
    void errorDialogLayoutAndSupportAddress();
    void errorDialogCopiesTheMemoAndStaysOpen();
    void errorDialogCloseKeepsTheText();
};

// The first three rows are accepted addresses; the other four must all fall back to the built-in
// default.
void HelpDialogsTest::helpMenuOpensTheDocumentationAndTheSite_data() {
    QTest::addColumn<QString>("setting");   // "-" for unset
    QTest::addColumn<QString>("site");      // "" for the built-in default
    QTest::newRow("set") << "https://example.test/corvane/" << "https://example.test/corvane/";
    // The missing slash must be added, because the documentation path is appended straight to the
    // home address.
    QTest::newRow("without the final slash") << "http://example.test" << "http://example.test/";
    QTest::newRow("scheme in capitals") << "HTTPS://Example.test/" << "HTTPS://Example.test/";
    QTest::newRow("unset: built-in") << "-" << "";
    QTest::newRow("empty: built-in") << "" << "";
    QTest::newRow("not a web address: built-in") << "file:///usr/bin/xterm" << "";
    // A scheme alone is not enough: without a host there is no site to open.
    QTest::newRow("a bare scheme: built-in") << "https://" << "";
}

void HelpDialogsTest::helpMenuOpensTheDocumentationAndTheSite() {
    QFETCH(QString, setting);
    QFETCH(QString, site);
    // Set before the window is made, and restored after the window is gone, since locals are
    // destroyed in reverse order.
    ScopedEnv env("CORVANE_WEBSITE_URL",
                  setting == QStringLiteral("-") ? std::nullopt : std::optional<std::string>(setting.toStdString()));
    ScriptedDialogs dialogs;
    auto form = MakeWindow(dialogs);
    // The order of the two triggers fixes the order of the records: urls[0] is the documentation
    // and urls[1] the site.
    Control<QAction>(*form, "Help2")->trigger();
    Control<QAction>(*form, "VisitWebSite1")->trigger();
    const QStringList urls = dialogs.Texts(Kind::OpenUrl);
    // QCOMPARE returns from the test on a mismatch, so the indexing below cannot run past the end.
    QCOMPARE(urls.size(), 2);
    const QString home = urls[1];
    if (site.isEmpty()) {
        // No web site built in: the guides on this computer (the source tree's in a build).
        for (const auto& [url, file] : {std::pair{urls[0], QStringLiteral("docs/user-guide.md")},
                                        std::pair{urls[1], QStringLiteral("README.md")}}) {
            const QUrl opened(url);
            QVERIFY2(opened.isLocalFile() && opened.toLocalFile().endsWith(file), qPrintable(url));
            QVERIFY2(QFileInfo::exists(opened.toLocalFile()), qPrintable(url));
            QVERIFY(!url.contains(QStringLiteral("xterm")) && !url.contains(QStringLiteral(".example")));
        }
    } else {
        QCOMPARE(home, QUrl(site).toString());
        QCOMPARE(urls[0], home + QStringLiteral("products/corvane/documentation/"));
    }
    // Counts records of every kind, so a message or error box next to the two opened addresses
    // would fail here.
    QCOMPARE(dialogs.records.size(), size_t(2));
}

void HelpDialogsTest::aboutLinksTheGuide() {
    ScopedEnv env("CORVANE_WEBSITE_URL", std::nullopt);
    ScriptedDialogs dialogs;
    auto form = MakeWindow(dialogs);
    // Has to be set before the trigger, because the hook is called with the dialog while the menu
    // action is still running.
    dialogs.onModal = [](QDialog& dialog) {
        // Emits the label's signal directly, as Qt does when a link is clicked, so the test needs
        // no position of the link on the screen.
        emit dialog.findChild<QLabel*>(QStringLiteral("lblGuide"))->linkActivated(QStringLiteral("guide"));
    };
    Control<QAction>(*form, "About2")->trigger();
    const QStringList urls = dialogs.Texts(Kind::OpenUrl);
    QCOMPARE(urls.size(), 1);
    QVERIFY2(urls[0].endsWith(QStringLiteral("docs/user-guide.md")), qPrintable(urls[0]));
}

void HelpDialogsTest::errorDialogWithoutSupportAddress() {
    ScopedEnv env("CORVANE_SUPPORT_EMAIL", std::nullopt);
    TFormError dialog;
    dialog.ShowFailure(FailedSend::Email, QStringLiteral("refused"));
    // With the variable unset, the sentence ends in a general phrase where an address would
    // otherwise stand.
    QVERIFY2(dialog.StaticText2->text().endsWith(QStringLiteral("send it to: the administrator of this computer")),
             qPrintable(dialog.StaticText2->text()));
}

void HelpDialogsTest::aboutShowsNameVersionAndThisYear() {
    ScriptedDialogs dialogs;
    auto form = MakeWindow(dialogs);
    QString title, name, version, company, button;
    bool bold = false;
    // Copies what the dialog shows into plain values, so the checks after the trigger do not
    // depend on the dialog still existing.
    dialogs.onModal = [&](QDialog& dialog) {
        title = dialog.windowTitle();
        name = dialog.findChild<QLabel*>(QStringLiteral("lblApplicationName"))->text();
        bold = dialog.findChild<QLabel*>(QStringLiteral("lblApplicationName"))->font().bold();
        version = dialog.findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
        company = dialog.findChild<QLabel*>(QStringLiteral("lblCompany"))->text();
        button = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->text();
        QVERIFY(dialog.width() >= 448 && dialog.height() >= 330);   // at least the designed size
    };
    Control<QAction>(*form, "About2")->trigger();
    QCOMPARE(dialogs.Count(Kind::Modal), 1);
    QCOMPARE(title, QStringLiteral("About - Corvane"));
    QCOMPARE(name, QStringLiteral("Corvane"));
    QVERIFY(bold);
    QCOMPARE(version, QStringLiteral("Version: ") + GetAppVersion());
    // The blank before the year makes sure that the year stands as a word of its own, as in "
    // 2030".
    QVERIFY2(company.endsWith(QLatin1Char(' ') + QString::number(QDate::currentDate().year())), qPrintable(company));
    QCOMPARE(button, QStringLiteral("Close"));
}

void HelpDialogsTest::aboutInTheYear2030() {
    // The second argument is the clock the dialog takes its date from, so the expected year does
    // not depend on the day the test runs.
    TFormAbout about(nullptr, [] { return QDateTime(QDate(2030, 6, 1), QTime(12, 0)); });
    QVERIFY2(about.lblCompany->text().endsWith(QStringLiteral(" 2030")), qPrintable(about.lblCompany->text()));
    // " 2030" is five characters long, so a longer text proves that something stands before the
    // year.
    QVERIFY(about.lblCompany->text().size() > 5);
    QVERIFY(about.btnOK->isDefault());
    QVERIFY(about.Label3->wordWrap());
    QVERIFY(!about.Label3->text().isEmpty());
    about.show();
    QTest::mouseClick(about.btnOK, Qt::LeftButton);
    QCOMPARE(about.result(), int(QDialog::Accepted));
    QVERIFY(!about.isVisible());
}

void HelpDialogsTest::versionHasFourNumbers() {
    const QString version = GetAppVersion();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
             qPrintable(version));
    // The build's project version, padded to four numbers when it has fewer.
    QVERIFY2(version.startsWith(QStringLiteral(CORVANE_VERSION)), qPrintable(version));
}

void HelpDialogsTest::errorDialogLayoutAndSupportAddress() {
    ScopedEnv env("CORVANE_SUPPORT_EMAIL", std::string("help@example.test"));
    TFormError dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Error Message"));
    // The designed size is the least it gets; a wider font grows it (nothing is cut).
    QVERIFY(dialog.width() >= 360 && dialog.height() >= 380);
    // Equal minimum and maximum sizes are how a Qt widget gets a fixed size.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());   // not resizable
    QCOMPARE(dialog.palette().color(QPalette::Window), QColor(226, 231, 239));
    QCOMPARE(dialog.StaticText1->text(), QStringLiteral("E-mail Sending Error"));
    QVERIFY(dialog.StaticText1->font().bold());
    QCOMPARE(dialog.StaticText2->text(),
             QStringLiteral("Please check your email settings. If you keep receiving this error please copy the "
                            "message below and send it to: help@example.test"));
    QVERIFY(dialog.Memo1->isReadOnly());
    // The memo gets its real size from the layout when the dialog is shown, so its size is checked
    // after this.
    dialog.show();
    QVERIFY(dialog.Memo1->width() >= 331 && dialog.Memo1->height() >= 239);
    QCOMPARE(dialog.AdvGlowButton1->text(), QStringLiteral("Copy Error Message"));
    QCOMPARE(dialog.AdvGlowButton2->text(), QStringLiteral("Close"));

    // Each failure names what failed; a reason is shown whole, wrapped, without a horizontal
    // scroll bar, even a long address without blanks.
    const struct {
        FailedSend what;
        const char* heading;
        const char* advice;
    } failures[] = {
        {FailedSend::Email, "E-mail Sending Error", "Please check your email settings."},
        {FailedSend::TextMessage, "Text Message Sending Error", "Please check your text message and email settings."},
        {FailedSend::Push, "Push Sending Error", "Please check your push settings."},
    };
    // The 300 letters and the address before them form one run of 321 characters without a blank.
    // Wrapping at blanks alone could not fit it, and the words after it show that the end is kept.
    const QString reason = QStringLiteral("HTTP 404 from https://push.example/") + QString(300, QLatin1Char('x')) +
                           QStringLiteral(" at the end");
    // One dialog serves all three failures, so each call must replace the heading, advice and
    // reason of the one before.
    for (const auto& failure : failures) {
        dialog.ShowFailure(failure.what, reason);
        QCOMPARE(dialog.StaticText1->text(), QString::fromLatin1(failure.heading));
        QVERIFY(dialog.StaticText2->text().startsWith(QString::fromLatin1(failure.advice)));
        QVERIFY(dialog.StaticText2->text().endsWith(QStringLiteral("help@example.test")));
        QCOMPARE(dialog.Memo1->toPlainText(), reason);
        // The reason has no line break, so it is a single block, and more than one line in that
        // block means it was wrapped. The check is repeated for a while because the layout may
        // follow after the text is set.
        QTRY_VERIFY(dialog.Memo1->document()->firstBlock().layout()->lineCount() > 1);
        QVERIFY(!dialog.Memo1->horizontalScrollBar()->isVisible());
    }
}

void HelpDialogsTest::errorDialogCopiesTheMemoAndStaysOpen() {
    TFormError dialog;
    dialog.show();
    const QString log = QStringLiteral("Connecting to smtp://127.0.0.1:25\n535 5.7.8 Authentication failed\n");
    dialog.Memo1->setPlainText(log);
    QTest::mouseClick(dialog.AdvGlowButton1, Qt::LeftButton);
    // The whole text must arrive unchanged, including the line break at its end.
    QCOMPARE(QApplication::clipboard()->text(), log);
    QVERIFY(dialog.isVisible());

    // Puts a known text on the clipboard, so that an empty clipboard below can come from nothing
    // but the click: copying an empty memo replaces the old content instead of leaving it.
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    dialog.Memo1->clear();
    QTest::mouseClick(dialog.AdvGlowButton1, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString());
}

void HelpDialogsTest::errorDialogCloseKeepsTheText() {
    TFormError dialog;
    dialog.Memo1->setPlainText(QStringLiteral("the error"));
    dialog.show();
    QTest::mouseClick(dialog.AdvGlowButton2, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Closing hides the dialog but does not clear it, so the message can still be read from the
    // object.
    QCOMPARE(dialog.Memo1->toPlainText(), QStringLiteral("the error"));
}

// Supplies main() with a QApplication, which the widgets and the clipboard need. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(HelpDialogsTest)
#include "help_dialogs_test.moc"
