// Settings editing: loading the carriers and the settings from the service, saving them, the
// modified state with Apply/OK/Cancel, the handlers that keep dependent controls consistent, and
// the two form checks that guard saving and the alert switches.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <iostream>

#include "common/alert_messages.h"
#include "common/settings_table.h"
#include "common/text_rules.h"
#include "platform/peer_credentials.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "desktop/qt_text.h"

namespace corvane {

namespace {

// The edited settings and the controls that show them (the carrier drop-down aside: it holds
// a position, not a text).
struct EditedControls {
    std::vector<std::pair<std::string TServiceSettings::*, QLineEdit*>> texts;
    std::vector<std::pair<bool TServiceSettings::*, QCheckBox*>> boxes;
    std::vector<std::pair<bool TServiceSettings::*, OnOffSwitch*>> switches;
};

EditedControls EditedControlsOf(const TFormMain& form) {
    using F = TServiceSettings;
    return {
        .texts = {{&F::EmailAddress, form.txtEmail},
                  {&F::SMTPServer, form.txtSMTP},
                  {&F::SMTPPort, form.txtSMTPPort},
                  {&F::SMTPUsername, form.txtSMTPUsername},
                  {&F::SMTPPassword, form.txtSMTPPassword},
                  {&F::SMSTextPhoneNumber, form.txtPhoneNumber},
                  {&F::RunProgramPath, form.txtProgram},
                  {&F::FTPHost, form.txtFTPHost},
                  {&F::FTPUsername, form.txtFTPUsername},
                  {&F::FTPPassword, form.txtFTPPassword}},
        .boxes = {{&F::SMTPUseSSL, form.chkUseSSL},
                  {&F::SMTPAuthenticate, form.chkAuth},
                  {&F::HideSysTrayIcon, form.chkHideSysTrayIcon}},
        .switches = {{&F::EmailEnabled, form.SwitchEmailAlerts},
                     {&F::SMSTextEnabled, form.SwitchTextAlerts},
                     {&F::RunProgramEnabled, form.SwitchRunProgram},
                     {&F::FTPEnabled, form.SwitchFTP}},
    };
}

const char* const kServiceUnreachable =
    "Could not connect to the Corvane Service component.  Please try to restart your computer.  "
    "If the problem persists reinstall the software or contact support.";
const char* const kNotSavedLead = "The settings were not saved: ";
const char* const kNotSavedHint =
    ".\n\nYour changes are still in this window. Press Apply again once the Corvane Service runs.";
// The service answered and refused a value: running it again does not help, another value does.
const char* const kRefusedHint = ".\n\nYour changes are still in this window. Correct the value and press Apply again.";
const char* const kSslPortQuestion =
    "The port used by most Internet Service Providers for SSL email sending is 465.  "
    "Would you like to change the SMTP port to 465?";

// Restarting or reinstalling does not help a user the service may not serve: say what does.
std::string NotMemberMessage() {
    const passwd* user = ::getpwuid(::getuid());
    const std::string name = user && user->pw_name ? user->pw_name : "USER";
    return "You are not a member of the group " + std::string(kAdminGroup) +
           " that may configure Corvane. Ask an administrator to run: sudo usermod -aG " + std::string(kAdminGroup) +
           " " + name + ", then log in again.";
}

}  // namespace

void TFormMain::LoadCellularProviders() {
    try {
        ControlClient client(clientOptions_);
        std::vector<TCellularProvider> providers = ParseCellularProviders(client.GetCellularProviders());
        // The list and the drop-down change together only once every line was read, so the
        // selected position always names the matching entry.
        CellularProviders = std::move(providers);
        cboCellularProviders->clear();
        for (const TCellularProvider& provider : CellularProviders) cboCellularProviders->addItem(ToQString(provider.Name));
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
        TServiceSettings settings;
        ReadList(client.GetSettings(), SettingsList::GetSettings, settings);
        ComputerName = settings.ComputerName;
        PublicIP = settings.PublicIPAddress;
        LocalIP = settings.LocalIPAddress;
        const EditedControls controls = EditedControlsOf(*this);
        for (const auto& [field, edit] : controls.texts) edit->setText(ToQString(settings.*field));
        for (const auto& [field, box] : controls.boxes) box->setChecked(settings.*field);
        for (const auto& [field, onOff] : controls.switches) onOff->setOn(settings.*field);
        if (!settings.SMSTextProvider.empty()) {
            const int index = StrToInt(settings.SMSTextProvider);
            // An index outside the list selects nothing, like -1.
            cboCellularProviders->setCurrentIndex(index >= 0 && index < cboCellularProviders->count() ? index : -1);
        }
    } catch (const ControlClosedError&) {
        // The service hangs up without a word on a user it does not serve.
        quitRequested_ = true;
        // Root or a member: the service closed for another reason. (This program's own user is
        // not what the service goes by.)
        if (IsAdministrator(::getuid())) {
            dialogs_.ShowMessage(ToQString(WrapText(kServiceUnreachable, 45)));
        } else {
            // On stderr always (the session log keeps it); a dialog at every login would nag.
            std::cerr << "Corvane: " << NotMemberMessage() << std::endl;
            if (!quietStart_) dialogs_.ShowMessage(ToQString(NotMemberMessage()));
        }
    } catch (const CorvaneError&) {
        dialogs_.ShowMessage(ToQString(WrapText(kServiceUnreachable, 45)));
        quitRequested_ = true;
    }
}

bool TFormMain::SaveSettings() {
    TServiceSettings settings;
    const EditedControls controls = EditedControlsOf(*this);
    for (const auto& [field, edit] : controls.texts) settings.*field = ToStdString(edit->text());
    for (const auto& [field, box] : controls.boxes) settings.*field = box->isChecked();
    for (const auto& [field, onOff] : controls.switches) settings.*field = onOff->isOn();
    settings.SMSTextProvider = std::to_string(cboCellularProviders->currentIndex());
    const StringList list = BuildList(settings, SettingsList::SaveSettings);
    std::string failure;
    try {
        ControlClient client(clientOptions_);
        // An older service takes the values without an answer; that counts as saved, as it did.
        client.SaveSettingsChecked(list);
        btnApply->setEnabled(false);
        return SavePushSettings();
    } catch (const ControlSaveError& e) {
        failure = std::string(kNotSavedLead) + e.what() + kRefusedHint;
    } catch (const CorvaneError& e) {
        failure = std::string(kNotSavedLead) + e.what() + kNotSavedHint;
    }
    // The edits stay in the controls and Apply stays enabled, so nothing is lost.
    btnApply->setEnabled(true);
    dialogs_.ShowMessage(ToQString(failure));
    return false;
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
        if (dialogs_.AskYesNo(ApplicationTitle(), ToQString(WrapText(kSslPortQuestion, 45)), UserDialogs::Icon::None))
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
    if (SaveSettings()) HideToTray();
}

void TFormMain::AdvGlowButton3Click() { HideToTray(); }

bool TFormMain::ValidateTestEmailForm() {
    const std::pair<QLineEdit*, const char*> required[] = {
        {txtEmail, test_message_text::kEmailAddressBlank},
        {txtSMTP, test_message_text::kSMTPServerBlank},
        {txtSMTPPort, test_message_text::kSMTPPortBlank},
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
    if (static_cast<std::size_t>(txtPhoneNumber->text().length()) != kPhoneNumberLength) {
        dialogs_.ShowMessage(QString::fromLatin1(test_message_text::kPhoneNumberNotCorrect));
        AdvOfficePager1->setCurrentWidget(tabTextMessage);
        txtPhoneNumber->setFocus();
        return false;
    }
    if (cboCellularProviders->currentIndex() < 0) {
        dialogs_.ShowMessage(QString::fromLatin1(test_message_text::kSelectProvider));
        AdvOfficePager1->setCurrentWidget(tabTextMessage);
        cboCellularProviders->setFocus();
        return false;
    }
    return true;
}

}  // namespace corvane
