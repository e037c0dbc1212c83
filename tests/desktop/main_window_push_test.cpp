// The Push page against the real CorvaneService and a web hook of the test's own: save, reload,
// a test push that arrives and one that fails, and the page against a service that does not
// know the named-settings commands.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <algorithm>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "protocol/named_values.h"
#include "support/fake_control_server.h"
#include "support/lookup_page.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::LookupPage;
using corvane::test::PageReply;
using corvane::test::ScriptedDialogs;
using corvane::test::ServiceProcess;
using Kind = ScriptedDialogs::Kind;

namespace {

// Works the Push page through its widgets and checks what reaches the service, the dialogs and a
// local LookupPage that stands in for the web hook. Two kinds of push meet on the page: the web
// request, whose fields are saved with Apply, and the push targets, which the service stores as
// soon as the add form is accepted. AddThroughForm acts inside the modal add dialog and reports
// how it ended, while TargetRows reads the list that shows both kinds. OnPushPage has to come
// before the page's fields are used, and the tests of focus and selection go through
// ChoosePresetOnScreen, as these need a window on screen.
struct Window : test::WindowUnderTest {
    using WindowUnderTest::WindowUnderTest;
    // The push settings are fetched when the page is first shown.
    TFormMain& OnPushPage() { return OnPage("tabPush"); }
    // On screen and active, so focus and selections can be checked; then the preset is chosen.
    bool ChoosePresetOnScreen(const QString& preset) {
        // Comes first so that the settings are fetched before the preset fills the fields; a later
        // fetch could overwrite them.
        OnPushPage();
        form->show();
        form->activateWindow();
        // Gives up when the window does not appear in time, since the focus checks that follow
        // would mean nothing. The caller turns false into a failed test.
        if (!QTest::qWaitForWindowExposed(form.get())) return false;
        auto* presets = Control<QComboBox>(*form, "cboPushPreset");
        const int index = presets->findText(preset);
        // findText gives -1 for an unknown text, and row 0 is not counted as a preset either, so a
        // valid choice starts at 1.
        if (index < 1) return false;
        // Qt sends activated when a user picks an item and not when the index is set by code, so
        // the signal is sent by hand.
        emit presets->activated(index);
        return true;
    }
};

}  // namespace

// Each test has its own service and window; settings and targets saved by one are not seen by
// another.
class MainWindowPushTest : public QObject {
    Q_OBJECT

private slots:
    void pushTabSitsAfterTextMessage();
    void presetSaveAndReloadThroughTheService();
    void testPushArrivesOrShowsTheFailure();
    void olderServiceShowsThatPushIsNotSupported();
    void pushTargetsAddedThroughAFormListedAndRemoved();
    void chosenTargetTestArrivesOrNamesPushAsFailed();
    void serviceWithoutPushTargetsKeepsTheWebHook();
    void presetSelectsEveryPlaceholderInTurn_data();
    void presetSelectsEveryPlaceholderInTurn();
    void pastedAddressReplacesTheField();
    void placeholderLeftIsRefused();
    void oneListHoldsTheWebRequestAndTheTargets();
};

namespace {

// The texts of the push target list.
QStringList TargetRows(TFormMain& f) {
    QStringList rows;
    auto* list = Control<QListWidget>(f, "lstPushTargets");
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

// What the add dialog showed after Add was clicked: a refusal keeps it open with what was typed.
struct AddOutcome {
    // Taken from the dialog's own result after the click on Add, not from the answer scripted for
    // it.
    bool accepted = false;
    QString refusal;          // the dialog's own line; empty when it closed
    QStringList typedAfter;   // the fields' texts after the refusal, in the order given
};

// Adds a target through the add dialog: the service chosen, the fields typed, Add clicked.
AddOutcome AddThroughForm(Window& w, const QString& service, const std::vector<std::pair<const char*, QString>>& fields) {
    AddOutcome outcome;
    // Runs while the dialog is open and fills the outcome by reference; it is reset below, before
    // the outcome leaves the function.
    w.dialogs.onModal = [&](QDialog& dialog) {
        auto* services = dialog.findChild<QComboBox*>(QStringLiteral("cboNotifyService"));
        // Chosen by the text the user reads, such as "Web hook". This comes before the fields,
        // because the service decides which of them are visible.
        services->setCurrentIndex(services->findText(service));
        for (const auto& [name, text] : fields) {
            auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
            QVERIFY(edit && edit->isVisibleTo(&dialog));
            edit->setText(text);
        }
        // Sets a known starting value. Without it the result after the click would not tell a
        // dialog that was accepted from one that stayed open.
        dialog.setResult(QDialog::Rejected);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btnNotifyAdd")), Qt::LeftButton);
        outcome.accepted = dialog.result() == QDialog::Accepted;
        auto* refusal = dialog.findChild<QLabel*>(QStringLiteral("lblNotifyRefusal"));
        // The line is read only when the dialog shows it, so an empty refusal means that none was
        // given.
        if (refusal->isVisibleTo(&dialog)) outcome.refusal = refusal->text();
        for (const auto& [name, text] : fields)
            outcome.typedAfter << dialog.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
        // Ends the modal call the way the dialog itself decided. After a refusal that is Rejected,
        // as if the user had then given up, so the window adds nothing.
        w.dialogs.modalResults.push_back(outcome.accepted ? QDialog::Accepted : QDialog::Rejected);
    };
    QTest::mouseClick(Control<QPushButton>(*w.form, "btnAddPushTarget"), Qt::LeftButton);
    w.dialogs.onModal = nullptr;
    return outcome;
}

}  // namespace

void MainWindowPushTest::pushTabSitsAfterTextMessage() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    w.OnPushPage();
    QTabWidget* pager = Control<QTabWidget>(*w.form, "AdvOfficePager1");
    // Compares positions relative to each other, so pages added elsewhere in the pager do not
    // break the test.
    QCOMPARE(pager->indexOf(Control<QWidget>(*w.form, "tabPush")), pager->indexOf(Control<QWidget>(*w.form, "tabTextMessage")) + 1);
    QCOMPARE(pager->tabText(pager->indexOf(Control<QWidget>(*w.form, "tabPush"))), QStringLiteral("Push"));
    QVERIFY(Control<QLabel>(*w.form, "lblPushUnsupported")->isHidden());
    // A service with nothing stored still supports push: the fields can be used and the alerts
    // start switched off.
    QVERIFY(Control<QLineEdit>(*w.form, "txtWebhookURL")->isEnabled());
    QVERIFY(!Control<OnOffSwitch>(*w.form, "SwitchPushAlerts")->isOn());
}

void MainWindowPushTest::presetSaveAndReloadThroughTheService() {
    ServiceProcess service;
    // Gives the service a known set of the ordinary settings, which the last check of this test
    // compares again after the push settings were saved.
    service.SaveSettings(test::FilledSettings());
    {
        // The inner block destroys the first window before the second one opens, so what the
        // second shows can come only from the service.
        Window w(service.ClientOptions());
        TFormMain& f = w.OnPushPage();
        // Filling the page from the service must not count as an edit.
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
        // Clicked with the mouse at its centre, so the switch's own handling of the click is
        // tested as well as the value it ends up with.
        QTest::mouseClick(Control<OnOffSwitch>(f, "SwitchPushAlerts"), Qt::LeftButton, {}, Control<OnOffSwitch>(f, "SwitchPushAlerts")->rect().center());
        f.btnApplyClick();
        // Apply switched off and no dialog recorded: together these tell that the save went
        // through without a complaint.
        QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
        QVERIFY(w.dialogs.records.empty());
    }
    Window again(service.ClientOptions());
    TFormMain& f = again.OnPushPage();
    QVERIFY(Control<OnOffSwitch>(f, "SwitchPushAlerts")->isOn());
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->text(), QStringLiteral("https://ntfy.example/home-alerts"));
    // The method, the content type and the body were not touched after the preset, so from here on
    // the values it set are checked as they were saved and read back.
    QCOMPARE(Control<QComboBox>(f, "cboWebhookMethod")->currentText(), QStringLiteral("POST"));
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookContentType")->text(), QStringLiteral("text/plain; charset=utf-8"));
    QCOMPARE(Control<QPlainTextEdit>(f, "txtWebhookHeaders")->toPlainText(), QStringLiteral("Title: Corvane Alert\nPriority: high"));
    QVERIFY(Control<QPlainTextEdit>(f, "txtWebhookBody")->toPlainText().startsWith(QStringLiteral("[[ComputerName]]: the public IP")));
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
    // The 18 settings of SaveSettings are untouched by the push settings.
    const StringList all = service.GetSettings();
    // The first four values of the answer are not among those that SaveSettings takes, so the 18
    // settings are compared from index 4 to the end.
    QCOMPARE(StringList(all.begin() + 4, all.end()), test::FilledSettings());
}

void MainWindowPushTest::testPushArrivesOrShowsTheFailure() {
    ServiceProcess service;
    LookupPage hook;
    Window w(service.ClientOptions());
    TFormMain& f = w.OnPushPage();
    // Typed but not applied. The test push below uses what the page shows, so a user can try an
    // address before saving it.
    Control<QLineEdit>(f, "txtWebhookURL")->setText(QString::fromStdString(hook.Url("/push?token=abc")));
    // The address holds a token: shown only while it is being edited.
    auto* address = Control<QLineEdit>(f, "txtWebhookURL");
    QCOMPARE(address->echoMode(), QLineEdit::Password);
    // The events are sent straight to the field, so the check does not depend on the window being
    // active.
    QFocusEvent focusIn(QEvent::FocusIn), focusOut(QEvent::FocusOut);
    QApplication::sendEvent(address, &focusIn);
    QCOMPARE(address->echoMode(), QLineEdit::Normal);
    QApplication::sendEvent(address, &focusOut);
    QCOMPARE(address->echoMode(), QLineEdit::Password);
    Control<QComboBox>(f, "cboWebhookMethod")->setCurrentText(QStringLiteral("PUT"));
    Control<QLineEdit>(f, "txtWebhookContentType")->setText(QStringLiteral("application/json"));
    Control<QPlainTextEdit>(f, "txtWebhookHeaders")->setPlainText(QStringLiteral("X-Key: k1"));
    // The placeholders are to be filled in by the service or the window before sending; the
    // request received further down must hold the real name and address instead.
    Control<QPlainTextEdit>(f, "txtWebhookBody")->setPlainText(QStringLiteral("{\"host\": \"[[ComputerName]]\", \"ip\": \"[[PublicIPAddress]]\"}"));

    hook.SetScript({PageReply::Address("ok")});
    f.btnSendTestPushClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: Test Push Sent")});
    const auto requests = hook.Requests();
    // One press, one request; the index used below relies on it.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].method, std::string("PUT"));
    QCOMPARE(requests[0].Header("X-Key"), std::string("k1"));
    // Marked as a test, as the test email is.
    QCOMPARE(requests[0].body, "{\"host\": \"" + f.ComputerName + " (TEST)\", \"ip\": \"" + f.PublicIP + "\"}");

    w.dialogs.Clear();
    hook.SetScript({PageReply::Status(403)});
    QString memo, heading;
    // The texts are copied while the dialog is open, because its widgets need not exist after the
    // click has been handled.
    w.dialogs.onModal = [&](QDialog& dialog) {
        memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        heading = dialog.findChild<QLabel*>(QStringLiteral("StaticText1"))->text();
    };
    f.btnSendTestPushClick();
    // A failure is told in the error window alone: one modal dialog and no message box beside it.
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(w.dialogs.Count(Kind::Modal), 1);
    QVERIFY2(memo.contains(QStringLiteral("HTTP 403")), qPrintable(memo));
    QCOMPARE(heading, QStringLiteral("Push Sending Error"));   // not the email's heading
    // Both secrets used for the request, the token in the address and the value of the header,
    // must be missing from the error text.
    QVERIFY2(!memo.contains(QStringLiteral("token=abc")) && !memo.contains(QStringLiteral("k1")), qPrintable(memo));

    w.dialogs.Clear();
    // A blank address is refused in the window itself, with the Push page still or again in front
    // so that the user can correct it.
    Control<QLineEdit>(f, "txtWebhookURL")->clear();
    f.btnSendTestPushClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("The Web Hook URL cannot be blank.")});
    QCOMPARE(Control<QTabWidget>(f, "AdvOfficePager1")->currentWidget(), Control<QWidget>(f, "tabPush"));
}

void MainWindowPushTest::olderServiceShowsThatPushIsNotSupported() {
    FakeControlServer older;   // answers the four commands of old and closes any other
    older.SetReply("GetSettings", FakeControlServer::SettingsReply("OLDBOX", "203.0.113.9", "10.0.0.2",
                                                                   test::FilledSettings()));
    // The leading 3 counts the values after it, and the "0" below is an empty list of providers in
    // the same form.
    older.SetReply("UpdateStatus", {"3", "OLDBOX", "203.0.113.9", "10.0.0.2"});
    older.SetReply("GetCellularProviders", {"0"});
    Window w(older.ClientOptions());
    // Creating the window sends the three commands of old, the IPv6 question and the last check's,
    // which an older service closes; the push settings are asked for only when their page is shown.
    QCOMPARE(older.Commands(), (std::vector<std::string>{"GetCellularProviders", "GetSettings", "UpdateStatus",
                                                         "GetPublicIPv6", "GetLastCheck"}));
    TFormMain& f = w.OnPushPage();
    // The two requests made by opening the page are the last two in the log, after the five that
    // the window sent when it was created.
    const std::vector<std::string> shown = older.Commands();
    QCOMPARE(std::vector<std::string>(shown.end() - 2, shown.end()),
             (std::vector<std::string>{"GetNamedSettings", "ListNotifyTargets"}));
    // Commands closed without a reply must not be taken for a lost service that would end the
    // program.
    QVERIFY(!f.QuitRequested());
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(!Control<QLabel>(f, "lblPushUnsupported")->isHidden());
    QVERIFY(Control<QLabel>(f, "lblPushUnsupported")->text().contains(QStringLiteral("does not support push alerts")));
    QVERIFY(!Control<QLineEdit>(f, "txtWebhookURL")->isEnabled());
    // The two halves of the page have separate notes, as a service may know one set of commands
    // and not the other; this one knows neither, so both are switched off.
    QVERIFY(!Control<QPushButton>(f, "btnTestPushTarget")->isEnabled());
    QVERIFY(Control<QLabel>(f, "lblPushTargetsNote")->text().contains(QStringLiteral("does not support push targets")));
    QVERIFY(!Control<QPushButton>(f, "btnAddPushTarget")->isEnabled());

    // Empties the log so that it holds just what Apply causes.
    older.ClearLog();
    // An ordinary setting is changed, not a push one, so that Apply has something to save that the
    // older service can take.
    Control<QLineEdit>(f, "txtEmail")->setText(QStringLiteral("new@example.com"));
    f.btnApplyClick();
    // What the service holds now (changed meanwhile?), the checked save, closed by the older
    // service, then the plain one; no named save; then the status as the service now has it.
    const std::vector<std::string> saved = older.Commands();
    // The comparison below reads the first four commands, so there have to be at least that many.
    QVERIFY(saved.size() > 3);
    QCOMPARE(std::vector<std::string>(saved.begin(), saved.begin() + 4),
             (std::vector<std::string>{"GetSettings", "SaveSettingsChecked", "SaveSettings", "UpdateStatus"}));
    // Push settings that could not be read must not be written either.
    QVERIFY(std::find(saved.begin(), saved.end(), "SaveNamedSettings") == saved.end());
    QVERIFY(!Control<QPushButton>(f, "btnApply")->isEnabled());
}

void MainWindowPushTest::pushTargetsAddedThroughAFormListedAndRemoved() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    TFormMain& f = w.OnPushPage();
    // A fresh service has no targets, and Remove has nothing to act on.
    QVERIFY(TargetRows(f).isEmpty());
    QVERIFY(!Control<QPushButton>(f, "btnRemovePushTarget")->isEnabled());

    AddThroughForm(w, QStringLiteral("ntfy"), {{"txtNotifyServer", QStringLiteral("ntfy.example.com")},
                                               {"txtNotifyTopic", QStringLiteral("home-alerts")},
                                               {"txtNotifyToken", QStringLiteral("tk_secret1")}});
    AddThroughForm(w, QStringLiteral("Discord"), {{"txtNotifyWebhookID", QStringLiteral("693853386302554172")},
                                                  {"txtNotifyToken", QStringLiteral("secret2")}});
    QVERIFY2(w.dialogs.Count(Kind::Message) == 0, qPrintable(w.dialogs.Texts(Kind::Message).join(u'|')));
    // Scheme and host only: neither the topic nor a token.
    const QStringList expected{QStringLiteral("1  ntfy://ntfy.example.com"), QStringLiteral("2  discord://693853386302554172")};
    QCOMPARE(TargetRows(f), expected);
    // The service lists the targets without numbers; the "1  " and "2  " in the rows are added by
    // the window.
    QCOMPARE(ControlClient(service.ClientOptions()).ListNotifyTargets(),
             (std::vector<std::string>{"ntfy://ntfy.example.com", "discord://693853386302554172"}));

    // Refused by the form, then by the service's rules: the reason shown
    // in the dialog, in the user's words, the value never; the dialog keeps what was typed and
    // nothing is added.
    struct Refused {
        QString service;
        std::vector<std::pair<const char*, QString>> fields;
        QString reason;
    };
    // The rejected tokens contain the word "secret", so one search of the refusal covers them. The
    // blank Topic is the case that the form can refuse without asking the service.
    const std::vector<Refused> refused{
        {QStringLiteral("ntfy"), {{"txtNotifyTopic", QString()}}, QStringLiteral("The Topic cannot be blank.")},
        {QStringLiteral("Telegram"), {{"txtNotifyToken", QStringLiteral("secret3")}, {"txtNotifyChats", QStringLiteral("@c")}},
         QStringLiteral("Telegram does not take these values: telegram needs the bot token")},
        {QStringLiteral("Matrix"), {{"txtNotifyServer", QStringLiteral("matrix.example.org")},
                                    {"txtNotifyToken", QStringLiteral("secret4")},
                                    {"txtNotifyRooms", QStringLiteral("lobby")}},
         QStringLiteral("Matrix does not take these values: a room is neither !id:server nor #alias:server.")},
    };
    for (const Refused& r : refused) {
        // Cleared in each pass, so the count of message boxes belongs to this refusal alone.
        w.dialogs.Clear();
        const AddOutcome outcome = AddThroughForm(w, r.service, r.fields);
        QVERIFY(!outcome.accepted);
        QVERIFY2(outcome.refusal.startsWith(r.reason), qPrintable(outcome.refusal));
        QVERIFY2(!outcome.refusal.contains(QStringLiteral("secret")), qPrintable(outcome.refusal));
        // Rebuilds the typed texts in the order of the fields, the same order in which
        // AddThroughForm reads them back.
        QStringList typed;
        for (const auto& field : r.fields) typed << field.second;
        QCOMPARE(outcome.typedAfter, typed);
        QCOMPARE(w.dialogs.Count(Kind::Message), 0);
        QCOMPARE(TargetRows(f), expected);
    }

    // Cancelled adds nothing.
    w.dialogs.Clear();
    // No callback is set this time: the dialog opens and is dismissed with nothing filled in.
    w.dialogs.modalResults.push_back(QDialog::Rejected);
    QTest::mouseClick(Control<QPushButton>(f, "btnAddPushTarget"), Qt::LeftButton);
    QCOMPARE(TargetRows(f), expected);

    // Remove asks first; No keeps the target.
    w.dialogs.Clear();
    Control<QListWidget>(f, "lstPushTargets")->setCurrentRow(0);
    // The answers are used up in order, No for the first click and Yes for the second.
    w.dialogs.yesNoAnswers = {false, true};
    QTest::mouseClick(Control<QPushButton>(f, "btnRemovePushTarget"), Qt::LeftButton);
    QCOMPARE(TargetRows(f), expected);
    // The row is not chosen again, so the selection must have survived the No.
    QTest::mouseClick(Control<QPushButton>(f, "btnRemovePushTarget"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Count(Kind::Question), 2);
    QVERIFY(w.dialogs.Texts(Kind::Question)[0].contains(QStringLiteral("ntfy://ntfy.example.com")));
    // The numbers are positions and not fixed names: with the ntfy target gone, Discord moves from
    // 2 to 1.
    QCOMPARE(TargetRows(f), QStringList{QStringLiteral("1  discord://693853386302554172")});
    QCOMPARE(ControlClient(service.ClientOptions()).ListNotifyTargets(),
             std::vector<std::string>{"discord://693853386302554172"});

    // A new window reads the list the service keeps.
    Window again(service.ClientOptions());
    QCOMPARE(TargetRows(again.OnPushPage()), QStringList{QStringLiteral("1  discord://693853386302554172")});
}

void MainWindowPushTest::chosenTargetTestArrivesOrNamesPushAsFailed() {
    ServiceProcess service;
    LookupPage hook;
    Window w(service.ClientOptions());
    TFormMain& f = w.OnPushPage();
    // Both targets lead to the same local page, so one request log shows which of them was tested.
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(hook.Port());
    AddThroughForm(w, QStringLiteral("Web hook"), {{"txtNotifyAddress", QString::fromStdString(hook.Url("/other?key=s1"))}});
    AddThroughForm(w, QStringLiteral("ntfy"), {{"txtNotifyServer", server},
                                               {"txtNotifyTopic", QStringLiteral("home-alerts")},
                                               {"txtNotifyToken", QStringLiteral("tk_s2")}});
    // The rows keep the port but leave out the path, the query and the topic. A plain web hook is
    // listed with "generic+" before its scheme.
    QCOMPARE(TargetRows(f), (QStringList{QStringLiteral("1  generic+http://127.0.0.1:%1").arg(hook.Port()),
                                         QStringLiteral("2  ntfy://127.0.0.1:%1").arg(hook.Port())}));
    // The target just added is the one chosen.
    QCOMPARE(Control<QListWidget>(f, "lstPushTargets")->currentRow(), 1);

    // Only the chosen target is sent to, as the service sends an alert.
    Control<QListWidget>(f, "lstPushTargets")->setCurrentRow(1);
    w.dialogs.Clear();
    hook.SetScript({PageReply::Address("{}")});
    QTest::mouseClick(Control<QPushButton>(f, "btnTestPushTarget"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: Test Push Sent")});
    auto requests = hook.Requests();
    // Two targets are listed and one request arrived, so the test did not go to both.
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].method, std::string("POST"));
    // The topic forms the path, and nothing else is in it; the credentials travel in the header
    // checked next.
    QCOMPARE(requests[0].path, std::string("/home-alerts"));
    QCOMPARE(requests[0].Header("Authorization"), std::string("Basic OnRrX3My"));
    // A test says so in its title and its first line.
    QCOMPARE(requests[0].Header("Title"), std::string("Corvane Alert (TEST)"));
    QVERIFY(requests[0].body.starts_with("TEST: "));
    // The text has to carry the address the window knows, as a real alert would, and not a fixed
    // sample.
    QVERIFY(requests[0].body.find(f.PublicIP) != std::string::npos);

    // A refused push: the error window names push and the target, never its path or token.
    Control<QListWidget>(f, "lstPushTargets")->setCurrentRow(0);
    w.dialogs.Clear();
    hook.SetScript({PageReply::Status(403)});
    QString heading, memo;
    w.dialogs.onModal = [&](QDialog& dialog) {
        heading = dialog.findChild<QLabel*>(QStringLiteral("StaticText1"))->text();
        memo = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    };
    QTest::mouseClick(Control<QPushButton>(f, "btnTestPushTarget"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Count(Kind::Message), 0);
    QCOMPARE(w.dialogs.Count(Kind::Modal), 1);
    QCOMPARE(heading, QStringLiteral("Push Sending Error"));
    QVERIFY2(memo.startsWith(QStringLiteral("The test push failed: ")) && memo.contains(QStringLiteral("403")), qPrintable(memo));
    // The number is the target's position in the list, so the user can find the row that failed.
    QVERIFY2(memo.contains(QStringLiteral("Target 1: generic+http://127.0.0.1")), qPrintable(memo));
    QVERIFY2(!memo.contains(QStringLiteral("key=s1")) && !memo.contains(QStringLiteral("/other")), qPrintable(memo));
    requests = hook.Requests();
    // The log still holds the earlier request to ntfy. A total of two means that the refused push
    // was sent once, and makes index 1 the one to look at.
    QCOMPARE(requests.size(), size_t(2));
    // The full path and key did reach the web hook, although the error text left them out.
    QCOMPARE(requests[1].path, std::string("/other?key=s1"));
}

void MainWindowPushTest::serviceWithoutPushTargetsKeepsTheWebHook() {
    // A service that knows the web hook's settings by name but not the push target commands.
    FakeControlServer older;
    older.SetReply("GetSettings", FakeControlServer::SettingsReply("OLDBOX", "203.0.113.9", "10.0.0.2",
                                                                   test::FilledSettings()));
    older.SetReply("UpdateStatus", {"3", "OLDBOX", "203.0.113.9", "10.0.0.2"});
    older.SetReply("GetCellularProviders", {"0"});
    // One value follows the count, written as name=value. ListNotifyTargets gets no reply set, so
    // this service closes it.
    older.SetReply("GetNamedSettings", {"1", "WebhookURL=https://hooks.example/x"});
    Window w(older.ClientOptions());
    TFormMain& f = w.OnPushPage();
    QVERIFY(w.dialogs.records.empty());
    QVERIFY(Control<QLabel>(f, "lblPushUnsupported")->isHidden());
    QVERIFY(Control<QLineEdit>(f, "txtWebhookURL")->isEnabled());
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->text(), QStringLiteral("https://hooks.example/x"));
    // The web request is the list's one row, and Send Test works for it without push targets.
    QCOMPARE(TargetRows(f), QStringList{QStringLiteral("Custom web request  https://hooks.example")});
    Control<QListWidget>(f, "lstPushTargets")->setCurrentRow(0);
    // Send Test depends on the chosen row, so it works for the web request even though the service
    // knows no push targets.
    QVERIFY(Control<QPushButton>(f, "btnTestPushTarget")->isEnabled());
    QVERIFY(!Control<QLabel>(f, "lblPushTargetsNote")->isHidden());
    QCOMPARE(Control<QLabel>(f, "lblPushTargetsNote")->text(),
             QStringLiteral("The Corvane service on this computer does not support push targets. Update the service "
                            "to use them."));
    QVERIFY(!Control<QPushButton>(f, "btnAddPushTarget")->isEnabled());
    // Send Test and Remove serve the web request alone: no push target is listed.
    QCOMPARE(TargetRows(f).size(), 1);
    // Asked once when the page opened; choosing the row and reading the page did not ask again.
    QCOMPARE(older.Count("ListNotifyTargets"), 1);
}

void MainWindowPushTest::presetSelectsEveryPlaceholderInTurn_data() {
    // The first column is the text of the preset in the box, which may differ from the name of the
    // row: "Slack" uses "Slack, Mattermost, Rocket.Chat".
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QStringList>("selections");   // "field|selected text", in turn
    QTest::newRow("ntfy") << "ntfy" << QStringList{"txtWebhookURL|<your topic>"};
    // Two placeholders in one field: the first Tab moves the selection inside the address and does
    // not leave it.
    QTest::newRow("Discord") << "Discord" << QStringList{"txtWebhookURL|<id>", "txtWebhookURL|<token>"};
    QTest::newRow("Slack") << "Slack, Mattermost, Rocket.Chat" << QStringList{"txtWebhookURL|<your hook>"};
    // Here Tab has to go from the address to the headers, passing over the fields without a
    // placeholder.
    QTest::newRow("Gotify") << "Gotify"
                            << QStringList{"txtWebhookURL|<your gotify server>",
                                           "txtWebhookHeaders|<application token>"};
    QTest::newRow("Generic JSON") << "Generic JSON" << QStringList{"txtWebhookURL|<your server>"};
}

void MainWindowPushTest::presetSelectsEveryPlaceholderInTurn() {
    QFETCH(QString, preset);
    QFETCH(QStringList, selections);
    ServiceProcess service;
    Window w(service.ClientOptions());
    QVERIFY(w.ChoosePresetOnScreen(preset));
    // Gives the focused field and its selection as one text, in the form used by the data rows.
    // Without a focused widget the text is empty, which matches no row.
    const auto selected = [] {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) return QString();
        if (auto* line = qobject_cast<QLineEdit*>(focus)) return focus->objectName() + "|" + line->selectedText();
        // The headers are a plain text editor, whose selection is reached through its cursor and
        // not through a call of its own.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(focus))
            return focus->objectName() + "|" + edit->textCursor().selectedText();
        return focus->objectName() + "|";
    };
    for (int i = 0; i < selections.size(); ++i) {
        // The preset itself selects the first placeholder, so Tab is pressed from the second on.
        // For Gotify that is one press between the two, and one more after the loop.
        if (i > 0) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Retries for a while, since focus and selection may settle only after further events were
        // handled.
        QTRY_COMPARE(selected(), selections[i]);
    }
    // Past the last one, Tab goes on as ever.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // What has the focus now is left open; it just must not be another selected placeholder.
    QTRY_VERIFY(!selected().contains(QLatin1Char('<')));
    QVERIFY(w.dialogs.records.empty());
}

void MainWindowPushTest::pastedAddressReplacesTheField() {
    ServiceProcess service;
    Window w(service.ClientOptions());
    QVERIFY(w.ChoosePresetOnScreen(QStringLiteral("Slack, Mattermost, Rocket.Chat")));
    TFormMain& f = *w.form;
    auto* presets = Control<QComboBox>(f, "cboPushPreset");
    auto* url = Control<QLineEdit>(f, "txtWebhookURL");
    const QString slack = QStringLiteral("https://hooks.slack.com/services/T000/B000/XXXX");
    // Only the placeholder is selected at this point. An ordinary paste would replace just that
    // and leave the preset's beginning in front of the pasted address.
    QCOMPARE(url->selectedText(), QStringLiteral("<your hook>"));
    QApplication::clipboard()->setText(slack);
    QTest::keySequence(url, QKeySequence::Paste);
    QCOMPARE(url->text(), slack);   // not the address twice
    // Typed or pasted parts that are no whole address go where they are put.
    emit presets->activated(presets->findText(QStringLiteral("ntfy")));
    // With the placeholder selected again, typing replaces it alone and the beginning of the
    // address stays.
    QTest::keyClicks(url, QStringLiteral("home"));
    QCOMPARE(url->text(), QStringLiteral("https://ntfy.sh/home"));
    QApplication::clipboard()->setText(QStringLiteral("-alerts"));
    QTest::keySequence(url, QKeySequence::Paste);
    // The pasted part goes in at the cursor, which stands behind "home" after the typing.
    QCOMPARE(url->text(), QStringLiteral("https://ntfy.sh/home-alerts"));
}

void MainWindowPushTest::placeholderLeftIsRefused() {
    ServiceProcess service;
    service.SaveSettings(test::FilledSettings());
    Window w(service.ClientOptions());
    QVERIFY(w.ChoosePresetOnScreen(QStringLiteral("Gotify")));
    TFormMain& f = *w.form;
    // Gotify has two placeholders. Replacing the address leaves the one in the headers, which is
    // the one that the refusal must name.
    Control<QLineEdit>(f, "txtWebhookURL")->setText(QStringLiteral("https://gotify.example/message"));
    const QString refusal =
        QStringLiteral("Web Hook Headers: <application token> from the preset is still there; replace it with your own value.");
    // Apply, with push alerts off as much as on, and the test push refuse it; nothing is sent or saved.
    f.btnApplyClick();
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{"The settings were not saved.\n\n" + refusal});
    // The edit is still unsaved, so Apply stays available for another try.
    QVERIFY(Control<QPushButton>(f, "btnApply")->isEnabled());
    // The focus goes to the field with the placeholder, so the user can type over it at once.
    QCOMPARE(QApplication::focusWidget(), Control<QPlainTextEdit>(f, "txtWebhookHeaders"));
    w.dialogs.Clear();
    f.btnSendTestPushClick();
    // The same reason as for Apply, without the line about saving, since a test push saves
    // nothing.
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{refusal});
    const NamedValues stored = ControlClient(service.ClientOptions()).GetNamedSettings();
    const std::string* storedURL = FindNamedValue(stored, webhook_setting::kURL);
    // Either form counts as not saved: the service may leave the setting out or list it as empty.
    QVERIFY(storedURL == nullptr || storedURL->empty());
}

void MainWindowPushTest::oneListHoldsTheWebRequestAndTheTargets() {
    ServiceProcess service;
    LookupPage hook;
    Window w(service.ClientOptions());
    TFormMain& f = w.OnPushPage();
    AddThroughForm(w, QStringLiteral("ntfy"), {{"txtNotifyServer", QStringLiteral("ntfy.example.com")},
                                               {"txtNotifyTopic", QStringLiteral("home-alerts")}});
    QCOMPARE(TargetRows(f), QStringList{QStringLiteral("1  ntfy://ntfy.example.com")});
    // The web request is one kind of the add form: refused in the user's words, the form kept open;
    // taken, its address goes to the page's web hook, switched on, and the list shows it first, by
    // scheme and host.
    const AddOutcome refused = AddThroughForm(w, QStringLiteral("Custom web request"),
                                              {{"txtNotifyAddress", QStringLiteral("ftp://secret.example/x")}});
    QVERIFY(!refused.accepted);
    // The refusal gives the rule and does not repeat the address, which may hold a secret.
    QCOMPARE(refused.refusal, QStringLiteral("The Address must start with http:// or https://."));
    QCOMPARE(refused.typedAfter, QStringList{QStringLiteral("ftp://secret.example/x")});
    const QString address = QString::fromStdString(hook.Url("/push?token=secret5"));
    QVERIFY(AddThroughForm(w, QStringLiteral("Custom web request"), {{"txtNotifyAddress", address}}).accepted);
    // The page's own field gets the whole address, token included, while the list row checked
    // below shows just its scheme, host and port.
    QCOMPARE(Control<QLineEdit>(f, "txtWebhookURL")->text(), address);
    QVERIFY(Control<OnOffSwitch>(f, "SwitchPushAlerts")->isOn());
    const QString webRequest = QStringLiteral("Custom web request  http://127.0.0.1:%1").arg(hook.Port());
    // The web request takes no number, so the push target keeps its 1 although it now stands
    // second.
    QCOMPARE(TargetRows(f), (QStringList{webRequest, QStringLiteral("1  ntfy://ntfy.example.com")}));

    // One Send Test: the web request chosen, the window's web hook test goes out.
    auto* list = Control<QListWidget>(f, "lstPushTargets");
    list->setCurrentRow(0);
    hook.SetScript({PageReply::Address("ok")});
    w.dialogs.Clear();
    QTest::mouseClick(Control<QPushButton>(f, "btnTestPushTarget"), Qt::LeftButton);
    QCOMPARE(w.dialogs.Texts(Kind::Message), QStringList{QStringLiteral("Success: Test Push Sent")});
    // The ntfy target points elsewhere, so this count speaks for the web request alone: it was
    // sent once.
    QCOMPARE(hook.RequestCount(), size_t(1));
    QCOMPARE(hook.Requests()[0].Header("X-Corvane-Test"), std::string("yes"));

    // Removing it asks, then empties its fields; the push target stays with its number.
    w.dialogs.yesNoAnswers = {false, true};
    // The first answer is No and the address has to stay; the second click, answered with Yes,
    // empties it.
    QTest::mouseClick(Control<QPushButton>(f, "btnRemovePushTarget"), Qt::LeftButton);
    QVERIFY(!Control<QLineEdit>(f, "txtWebhookURL")->text().isEmpty());
    QTest::mouseClick(Control<QPushButton>(f, "btnRemovePushTarget"), Qt::LeftButton);
    QVERIFY(Control<QLineEdit>(f, "txtWebhookURL")->text().isEmpty());
    QCOMPARE(TargetRows(f), QStringList{QStringLiteral("1  ntfy://ntfy.example.com")});
    // Removing the web request goes no further than its own fields: the service still lists the
    // push target.
    QCOMPARE(ControlClient(service.ClientOptions()).ListNotifyTargets(), std::vector<std::string>{"ntfy://ntfy.example.com"});
}

QTEST_MAIN(MainWindowPushTest)
#include "main_window_push_test.moc"
