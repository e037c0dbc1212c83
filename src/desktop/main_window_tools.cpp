// Tools of the main window: test messages, history log, run program, FTP upload, help menu.
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QUrl>
#include <exception>
#include <memory>
#include <string>

#include "alerts/alert_channel_kind.h"
#include "core/history_log_reader.h"
#include "core/program_paths.h"
#include "core/regional_settings.h"
#include "core/replace_in_file.h"
#include "core/text_rules.h"
#include "desktop/about_dialog.h"
#include "desktop/email_page.h"
#include "desktop/error_dialog.h"
#include "desktop/ftp_page.h"
#include "desktop/ftp_upload.h"
#include "desktop/log_page.h"
#include "desktop/main_window.h"
#include "desktop/print_list_view.h"
#include "desktop/product_links.h"
#include "desktop/push_page.h"
#include "desktop/qt_print_canvas.h"
#include "desktop/qt_text.h"
#include "desktop/run_program_page.h"
#include "desktop/settings_page.h"
#include "desktop/side_tab_bar.h"
#include "desktop/text_message_page.h"
#include "desktop/timeline_print_page.h"
#include "protocol/control_client.h"

namespace corvane {
namespace {

const char* const kTestPage = "corvane.html";
const char* const kUploadedMessage =
    "Success: The page \"corvane.html\" has been uploaded to your FTP directory.";

// The general error handler: an error that a handler does not catch ends the action and is
// shown; the program goes on.
template <typename Action>
void RunHandler(UserDialogs& dialogs, Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        dialogs.ShowError(QString::fromStdString(e.what()));
    }
}

// The component's log in the error dialog, shown modally. The dialog is created at start; a
// window built without it still shows the log.
void ShowSendError(UserDialogs& dialogs, TFormError* formError, QWidget* parent, FailedSend what,
                   const std::string& text) {
    std::unique_ptr<TFormError> own;
    if (formError == nullptr) {
        own = std::make_unique<TFormError>(parent);
        formError = own.get();
    }
    formError->ShowFailure(what, ToQString(text));
    dialogs.ShowModal(*formError);
}

}  // namespace

void TFormMain::AdvGlowButton1Click() {
    RunHandler(dialogs_, [this] {
        if (!ValidateTestEmailForm()) return;
        SendShownTest("email");
    });
}

void TFormMain::btnSendTestMessageClick() {
    RunHandler(dialogs_, [this] {
        if (!ValidateTextMessageForm()) return;
        SendShownTest("sms");
    });
}

void TFormMain::btnSendTestPushClick() {
    RunHandler(dialogs_, [this] {
        if (const auto refusal = tabPush->CheckTestForm()) {
            ShowRefusal(*refusal);
            return;
        }
        SendShownTest("webhook");
    });
}

// A test through the channel of that kind, from the values the window shows, told as the kind says.
void TFormMain::SendShownTest(std::string_view kindName) {
    const AlertChannelKind& kind = AlertChannelKindNamed(kindName);
    const auto channel = kind.make({.read = ValuesReader(EditedValues()),
                                    .gateways = GatewaysOf(CellularProviders),
                                    .mailHooks = RecipientsShownCleaned()});
    ShowTestResult(channel->Send(ShownTestMessage(ComputerName)), kind.testSent, kind.failure);
}

// A test reports no change: the previous address is the current one.
ChannelMessage TFormMain::ShownTestMessage(const std::string& computerName) const {
    ChannelMessage message;
    message.facts = {.computerName = computerName, .publicIPAddress = PublicIP, .localIPAddress = LocalIP,
                     .publicIPv6Address = std::nullopt};
    message.previousPublicIPAddress = PublicIP;
    message.time = LocalTimeNow();
    message.regional = RegionalSettings::FromProcessLocale();
    message.test = true;
    return message;
}

// The recipients as the mail goes to them, without blanks, in their box (a real change is an edit).
MailChannelHooks TFormMain::RecipientsShownCleaned() {
    return {.prepare = {},
            .recipientsCleaned = [this](const std::string& cleaned) { tabEmail->ShowRecipients(cleaned); }};
}

// Sent, or what is missing (at the box of the recipients, where the mail settings start), or the
// session's log in the error dialog; an error goes to the general handler.
void TFormMain::ShowTestResult(const ChannelResult& result, const char* sent, FailedSend what) {
    if (result.error) std::rethrow_exception(result.error);
    switch (result.outcome) {
        case ChannelResult::Outcome::Sent:
            dialogs_.ShowMessage(QString::fromLatin1(sent));
            return;
        case ChannelResult::Outcome::NotConfigured:
            ShowRefusal({ToQString(WrapText(result.reason, 45)), tabEmail->RecipientField()});
            return;
        case ChannelResult::Outcome::Failed:
            ShowSendError(dialogs_, FormError, this, what, result.log);
            return;
    }
}

void TFormMain::tabLogShow() { ReadLogFile(); }

void TFormMain::ReadLogFile() {
    if (clearPending_) {
        tabLog->Clear();   // cleared, and so shown until Undo or the window closes
        return;
    }
    ControlClient client(clientOptions_);
    auto rows = HistoryFromService(client);
    if (!rows) rows = ReadHistoryLog(LogFilePath());   // a service from before it served the history
    if (!rows) return;   // no file or unreadable: the rows shown stay
    tabLog->ShowRows(*rows);
}

void TFormMain::btnClearLogClick() {
    // No question before clearing; the rows wait aside until the window closes, with Undo.
    tabLog->Clear();
    clearPending_ = true;
    tabLog->SetClearPending(true);
}

void TFormMain::UndoClearLog() {
    clearPending_ = false;
    tabLog->SetClearPending(false);
    ReadLogFile();
}

void TFormMain::FinishClearLog() {
    if (!clearPending_) return;
    clearPending_ = false;
    tabLog->SetClearPending(false);
    try {
        ControlClient client(clientOptions_);
        if (!ClearHistoryThroughService(client)) DeleteLogFile(LogFilePath());
    } catch (const CorvaneError&) {
        // Not reported, as a failed clearing never was; the rows come back when next shown.
    }
}

void TFormMain::btnPrintLogClick() {
    RunHandler(dialogs_, [this] {
        QPrinter printer(QPrinter::HighResolution);
        if (!dialogs_.ChoosePrinter(printer, this)) return;
        QtPrintCanvas canvas(printer);
        // The table as ever, then a page with the time line drawn above the list on the tab.
        TimelinePrintPage withTimeline(canvas, tabLog->ShownTimeline(), "Corvane - IP Address Changes over Time");
        PrintListView(withTimeline, "Corvane - IP Address Change Log", tabLog->Rows(), false, false);
    });
}

void TFormMain::btnSelectProgramClick() {
    if (const auto file = dialogs_.ChooseFile(this)) tabRunProgram->SetProgramPath(*file);
}

void TFormMain::btnTestProgramClick() {
    const QString path = tabRunProgram->ProgramPath();
    const QFileInfo file(path);
    if (!path.isEmpty() && file.isFile()) {
        Open(QUrl::fromLocalFile(file.absoluteFilePath()));
    } else {
        dialogs_.ShowMessage(QStringLiteral("Error: Program path is not correct."));
    }
}

void TFormMain::btnUploadTestPageClick() {
    RunHandler(dialogs_, [this] {
        FtpUploadOptions options;
        options.host = tabFTP->Host();
        options.port = DefaultFtpPort();
        options.username = tabFTP->Username();
        options.password = tabFTP->Password();
        // The page is its own template: after the first upload it holds the values of then.
        ReplaceInFile(kTestPage, "[[ComputerName]]", ComputerName);
        ReplaceInFile(kTestPage, "[[PublicIPAddress]]", PublicIP);
        ReplaceInFile(kTestPage, "[[LocalIPAddress]]", LocalIP);
        try {
            FtpUploadFile(options, kTestPage, [this](const std::string& status) { FTPStatus(ToQString(status)); });
        } catch (const FtpError& e) {
            dialogs_.ShowMessage(ToQString(e.what()));
            return;
        }
        dialogs_.ShowMessage(ToQString(WrapText(kUploadedMessage, 45)));
    });
}

void TFormMain::FTPStatus(const QString& statusText) { dialogs_.ShowMessage(statusText); }

void TFormMain::ShowHiddenTabs() {
    for (QWidget* page : std::initializer_list<QWidget*>{tabRunProgram, tabFTP}) AdvOfficePager1->setTabVisible(AdvOfficePager1->indexOf(page), true);
}

void TFormMain::About2Click() {
    TFormAbout about(this);
    connect(&about, &TFormAbout::guideRequested, this, &TFormMain::Help2Click);
    dialogs_.ShowModal(about);
}

void TFormMain::Help2Click() { Open(QUrl(ToQString(DocumentationUrl()))); }

void TFormMain::VisitWebSite1Click() { Open(QUrl(ToQString(HomeUrl()))); }

// Without xdg-open (or a browser named in BROWSER) nothing would happen at all: say so, with
// the address to open by hand.
void TFormMain::Open(const QUrl& url) {
    if (url.isEmpty()) {
        dialogs_.ShowMessage(QStringLiteral("The Corvane guides are not installed on this computer (") +
                             ToQString(InstalledGuideFolder()) + QStringLiteral(" has none)."));
        return;
    }
    if (dialogs_.OpenUrl(url)) return;
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    dialogs_.ShowMessage(QStringLiteral("No web browser or file opener was found on this computer. Open this by hand:\n") +
                         address);
}

}  // namespace corvane
