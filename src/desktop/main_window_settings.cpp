// Settings editing: loading the carriers and the settings from the service, saving them, the
// modified state with Apply/OK/Cancel, the handlers that keep dependent controls consistent, and
// the two form checks that guard saving and the alert switches.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/text_rules.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"

namespace corvane {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

const char* const kServiceUnreachable =
    "Could not connect to the Corvane Service component.  Please try to restart your computer.  "
    "If the problem persists reinstall the software or contact support.";
const char* const kSslPortQuestion =
    "The port used by most Internet Service Providers for SSL email sending is 465.  "
    "Would you like to change the SMTP port to 465?";

}  // namespace

void TFormMain::LoadCellularProviders() {
    try {
        ControlClient client(clientOptions_);
        std::vector<TCellularProvider> providers = ParseCellularProviders(client.GetCellularProviders());
        // The list and the drop-down change together only once every line was read, so the
        // selected position always names the matching entry.
        CellularProviders = std::move(providers);
        cboCellularProviders->clear();
        for (const TCellularProvider& provider : CellularProviders) cboCellularProviders->addItem(Q(provider.Name));
        // A filled list starts without a selection (Qt would select the first item): the
        // stored position decides, and "no carrier" must stay possible.
        cboCellularProviders->setCurrentIndex(-1);
    } catch (const CorvaneError&) {
        // Silent: the drop-down stays as it was.
    }
}

void TFormMain::LoadSettings() {
    try {
        ControlClient client(clientOptions_);
        const StringList list = client.GetSettings();
        auto line = [&list](int index) -> const std::string& { return ListAt(list, index); };
        ComputerName = line(1);
        PublicIP = line(2);
        LocalIP = line(3);
        SwitchEmailAlerts->setOn(StrToBool(line(4)));
        SwitchTextAlerts->setOn(StrToBool(line(5)));
        SwitchRunProgram->setOn(StrToBool(line(6)));
        SwitchFTP->setOn(StrToBool(line(7)));
        txtEmail->setText(Q(line(8)));
        txtSMTP->setText(Q(line(9)));
        txtSMTPPort->setText(Q(line(10)));
        chkUseSSL->setChecked(StrToBool(line(11)));
        chkAuth->setChecked(StrToBool(line(12)));
        txtSMTPUsername->setText(Q(line(13)));
        txtSMTPPassword->setText(Q(line(14)));
        txtPhoneNumber->setText(Q(line(15)));
        if (!line(16).empty()) {
            const int index = StrToInt(line(16));
            // An index outside the list selects nothing, like -1.
            cboCellularProviders->setCurrentIndex(index >= 0 && index < cboCellularProviders->count() ? index : -1);
        }
        txtProgram->setText(Q(line(17)));
        txtFTPHost->setText(Q(line(18)));
        txtFTPUsername->setText(Q(line(19)));
        txtFTPPassword->setText(Q(line(20)));
        chkHideSysTrayIcon->setChecked(StrToBool(line(21)));
    } catch (const CorvaneError&) {
        dialogs_.ShowMessage(Q(WrapText(kServiceUnreachable, 45)));
        quitRequested_ = true;
    }
}

void TFormMain::SaveSettings() {
    auto flag = [](bool value) { return BoolToStr(value); };
    const StringList list = {
        "18",
        flag(SwitchEmailAlerts->isOn()),
        flag(SwitchTextAlerts->isOn()),
        flag(SwitchRunProgram->isOn()),
        flag(SwitchFTP->isOn()),
        S(txtEmail->text()),
        S(txtSMTP->text()),
        S(txtSMTPPort->text()),
        flag(chkUseSSL->isChecked()),
        flag(chkAuth->isChecked()),
        S(txtSMTPUsername->text()),
        S(txtSMTPPassword->text()),
        S(txtPhoneNumber->text()),
        std::to_string(cboCellularProviders->currentIndex()),
        S(txtProgram->text()),
        S(txtFTPHost->text()),
        S(txtFTPUsername->text()),
        S(txtFTPPassword->text()),
        flag(chkHideSysTrayIcon->isChecked()),
    };
    try {
        ControlClient client(clientOptions_);
        client.SaveSettings(list);
        btnApply->setEnabled(false);
    } catch (const CorvaneError&) {
        // Silent: the service keeps its previous settings and Apply keeps its state.
    }
}

void TFormMain::SetAuthState() {
    const bool enabled = chkAuth->isChecked();
    lblUsername->setEnabled(enabled);
    lblPassword->setEnabled(enabled);
    txtSMTPUsername->setEnabled(enabled);
    txtSMTPPassword->setEnabled(enabled);
}

void TFormMain::TextChange() { MarkModified(); }

void TFormMain::SwitchEmailAlertsStateChanged() {
    MarkModified();
    if (SwitchEmailAlerts->isOn()) ValidateTestEmailForm();   // for its message and focus only
}

void TFormMain::SwitchTextAlertsStateChanged() {
    MarkModified();
    if (SwitchTextAlerts->isOn()) ValidateTextMessageForm();
}

void TFormMain::chkAuthClick() {
    MarkModified();
    SetAuthState();
}

void TFormMain::chkUseSSLClick() {
    if (chkUseSSL->isChecked() && txtSMTPPort->text() != QStringLiteral("465")) {
        if (dialogs_.AskYesNo(ApplicationTitle(), Q(WrapText(kSslPortQuestion, 45)), UserDialogs::Icon::None))
            txtSMTPPort->setText(QStringLiteral("465"));
    }
    MarkModified();
}

void TFormMain::chkHideSysTrayIconClick() {
    ShowTrayIconAsChosen();
    // The option is one of the saved settings: changing it counts as a change like any other.
    MarkModified();
}

void TFormMain::btnApplyClick() {
    if (!ValidateTestEmailForm()) return;
    btnApply->setEnabled(false);
    SaveSettings();
}

void TFormMain::btnOKClick() {
    if (!ValidateTestEmailForm()) return;
    btnApply->setEnabled(false);
    SaveSettings();
    HideToTray();
}

void TFormMain::AdvGlowButton3Click() { HideToTray(); }

bool TFormMain::ValidateTestEmailForm() {
    const std::pair<QLineEdit*, const char*> required[] = {
        {txtEmail, "The Email Address cannot be blank."},
        {txtSMTP, "The SMTP Server cannot be blank."},
        {txtSMTPPort, "The SMTP Port cannot be blank."},
    };
    for (const auto& [edit, message] : required) {
        if (!edit->text().isEmpty()) continue;
        dialogs_.ShowMessage(QString::fromLatin1(message));
        AdvOfficePager1->setCurrentWidget(tabEmail);
        edit->setFocus();
        return false;
    }
    return true;
}

bool TFormMain::ValidateTextMessageForm() {
    if (txtPhoneNumber->text().length() != 10) {
        dialogs_.ShowMessage(QStringLiteral("Error: The phone number is not correct."));
        AdvOfficePager1->setCurrentWidget(tabTextMessage);
        txtPhoneNumber->setFocus();
        return false;
    }
    if (cboCellularProviders->currentIndex() < 0) {
        dialogs_.ShowMessage(QStringLiteral("Error: Please select a mobile provider."));
        AdvOfficePager1->setCurrentWidget(tabTextMessage);
        cboCellularProviders->setFocus();
        return false;
    }
    return true;
}

}  // namespace corvane
