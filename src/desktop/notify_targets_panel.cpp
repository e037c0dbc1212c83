#include "desktop/notify_targets_panel.h"

#include <QListWidget>
#include <QSignalBlocker>
#include <QPlainTextEdit>
#include <initializer_list>

#include "alerts/alert_messages.h"
#include "core/http_request.h"
#include "core/text_rules.h"
#include "desktop/error_dialog.h"
#include "desktop/notify_target_dialog.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"
#include "desktop/user_dialogs.h"

namespace corvane {

NotifyTargetsPanel::NotifyTargetsPanel(QWidget* parent) : QGroupBox(QStringLiteral("Push Targets"), parent) {
    setObjectName(QStringLiteral("grpPushTargets"));
    auto* body = new QVBoxLayout(this);
    lblPushTargetsNote = MakeLabel("lblPushTargetsNote", QString(), this, true);
    lblPushTargetsNote->setVisible(false);
    body->addWidget(lblPushTargetsNote);
    lstPushTargets = Named(new QListWidget(this), "lstPushTargets");
    lstPushTargets->setToolTip(QStringLiteral("Each target gets every alert. Only its service and server are shown: "
                                              "the rest of its address holds its token."));
    lstPushTargets->setFixedHeight(54);
    body->addWidget(lstPushTargets);
    auto* buttons = MakeButtonRow(body);
    btnAddPushTarget = MakeButton("btnAddPushTarget", QStringLiteral("Add..."), this,
                                  QStringLiteral("Add a push target: ntfy, Discord, Slack, Telegram and others."));
    btnRemovePushTarget = MakeButton("btnRemovePushTarget", QStringLiteral("Remove"), this,
                                     QStringLiteral("Remove the chosen push target."));
    btnTestPushTarget = MakeButton("btnTestPushTarget", QStringLiteral("Send Test Push"), this,
                                   QStringLiteral("Have the service send a test push to the chosen target."));
    for (QPushButton* button : {btnAddPushTarget, btnRemovePushTarget, btnTestPushTarget}) buttons->addWidget(button);
    buttons->addStretch(1);
    connect(btnAddPushTarget, &QPushButton::clicked, this, &NotifyTargetsPanel::AddClicked);
    connect(btnRemovePushTarget, &QPushButton::clicked, this, &NotifyTargetsPanel::RemoveClicked);
    connect(btnTestPushTarget, &QPushButton::clicked, this, &NotifyTargetsPanel::TestClicked);
    connect(lstPushTargets, &QListWidget::currentRowChanged, this, &NotifyTargetsPanel::SelectionChanged);
    SelectionChanged();
}

// Keeps a pointer to the dialogs, which must outlive the panel, and a copy of the options. It
// loads nothing, so Refresh has to follow to fill the list.
void NotifyTargetsPanel::Attach(UserDialogs& dialogs, const ControlClientOptions& options) {
    dialogs_ = &dialogs;
    options_ = options;
}

void NotifyTargetsPanel::Refresh() {
    if (dialogs_ == nullptr || !supported_) return;
    std::vector<std::string> targets;
    try {
        targets = ControlClient(options_).ListNotifyTargets();
    } catch (const ControlClosedError&) {
        ShowUnsupported();
        return;
    } catch (const CorvaneError& e) {
        lblPushTargetsNote->setText(ToQString(std::string("The push targets could not be read: ") + e.what()));
        lblPushTargetsNote->setVisible(true);
        return;
    }
    lblPushTargetsNote->setVisible(false);
    Fill(targets);
}

void NotifyTargetsPanel::ShowWebRequest(const std::string& url) {
    const QString row = url.empty() ? QString() : QStringLiteral("Custom web request  ") + ToQString(UrlForLog(url));
    if (row == webRequest_) return;
    webRequest_ = row;
    Fill(targets_);
}

void NotifyTargetsPanel::Fill(const std::vector<std::string>& targets) {
    targets_ = targets;
    const int chosen = lstPushTargets->currentRow();
    const QSignalBlocker quiet(lstPushTargets);
    lstPushTargets->clear();
    if (!webRequest_.isEmpty()) lstPushTargets->addItem(webRequest_);
    for (std::size_t i = 0; i < targets.size(); ++i)
        lstPushTargets->addItem(QString::number(i + 1) + QStringLiteral("  ") + ToQString(targets[i]));
    if (chosen >= 0 && chosen < lstPushTargets->count()) lstPushTargets->setCurrentRow(chosen);
    SelectionChanged();
}

// Runs the command on a client that lives only for this call. The errors caught here end as
// messages and the caller is not told, so the code after Ask runs either way. Callers check
// dialogs_ first, because the handlers below use it unchecked.
void NotifyTargetsPanel::Ask(const std::function<void(ControlClient&)>& command) {
    try {
        ControlClient client(options_);
        command(client);
    } catch (const ControlClosedError&) {
        ShowUnsupported();
    } catch (const ControlSaveError& e) {
        // The service's reason: it never repeats the URL.
        dialogs_->ShowMessage(ToQString(WrapText(e.what(), 45)));
    } catch (const CorvaneError& e) {
        dialogs_->ShowError(ToQString(e.what()));
    }
}

void NotifyTargetsPanel::AddClicked() {
    if (dialogs_ == nullptr) return;
    // The service's refusal is shown in the dialog, which keeps what was typed.
    NotifyTargetDialog dialog(this, [this](const std::string& url, bool webRequest) -> std::string {
        if (webRequest) {
            emit webRequestAdded(url);
            return "";
        }
        try {
            ControlClient(options_).AddNotifyTarget(url);
        } catch (const ControlClosedError&) {
            ShowUnsupported();
        } catch (const ControlSaveError& e) {
            return e.what();  // the service's reason: it never repeats the URL
        } catch (const CorvaneError& e) {
            return std::string("The push target could not be added: ") + e.what();
        }
        return "";
    });
    if (dialogs_->ShowModal(dialog) != QDialog::Accepted) return;
    Refresh();
    if (supported_ && lstPushTargets->count() > 0) lstPushTargets->setCurrentRow(lstPushTargets->count() - 1);
}

void NotifyTargetsPanel::RemoveClicked() {
    if (WebRequestChosen()) {
        if (dialogs_ != nullptr &&
            dialogs_->AskYesNo(QStringLiteral("Remove Push Target"),
                               QStringLiteral("Remove the custom web request? Apply keeps the change."),
                               UserDialogs::Icon::Question))
            emit webRequestRemoveRequested();
        return;
    }
    const int number = ChosenNumber();
    if (dialogs_ == nullptr || number == 0) return;
    const QString question = QStringLiteral("Remove the push target %1?").arg(lstPushTargets->currentItem()->text());
    if (!dialogs_->AskYesNo(QStringLiteral("Remove Push Target"), question, UserDialogs::Icon::Question)) return;
    Ask([number](ControlClient& client) { client.RemoveNotifyTarget(number); });
    Refresh();
}

void NotifyTargetsPanel::TestClicked() {
    if (WebRequestChosen()) return emit webRequestTestRequested();
    const int number = ChosenNumber();
    if (dialogs_ == nullptr || number == 0) return;
    Ask([this, number](ControlClient& client) {
        const ControlClient::TestOutcome outcome = client.TestNotifyTargets(number);
        if (outcome.sent) {
            dialogs_->ShowMessage(QString::fromLatin1(test_message_text::kPushSent));
            return;
        }
        std::string text = "The test push failed: " + outcome.failure;
        for (const auto& line : outcome.lines) text += "\n" + line;
        TFormError error(this);
        error.StaticText1->setText(QStringLiteral("Push Sending Error"));
        error.StaticText2->setText(QStringLiteral("Please check the push target's settings."));
        error.Memo1->setPlainText(ToQString(text));
        dialogs_->ShowModal(error);
    });
}

void NotifyTargetsPanel::ShowUnsupported() {
    supported_ = false;
    targets_.clear();
    lstPushTargets->clear();
    if (!webRequest_.isEmpty()) lstPushTargets->addItem(webRequest_);
    lblPushTargetsNote->setText(QStringLiteral("The Corvane service on this computer does not support push targets. "
                                               "Update the service to use them."));
    lblPushTargetsNote->setVisible(true);
    SelectionChanged();
}

void NotifyTargetsPanel::SelectionChanged() {
    lstPushTargets->setEnabled(supported_ || !webRequest_.isEmpty());
    btnAddPushTarget->setEnabled(supported_);
    const bool chosen = WebRequestChosen() || (supported_ && ChosenNumber() > 0);
    btnRemovePushTarget->setEnabled(chosen);
    btnTestPushTarget->setEnabled(chosen);
}

bool NotifyTargetsPanel::WebRequestChosen() const { return !webRequest_.isEmpty() && lstPushTargets->currentRow() == 0; }

int NotifyTargetsPanel::ChosenNumber() const {
    const int first = webRequest_.isEmpty() ? 0 : 1;  // the row of target 1
    const int row = lstPushTargets->currentRow();
    return row >= first && row < lstPushTargets->count() ? row - first + 1 : 0;
}

}  // namespace corvane
