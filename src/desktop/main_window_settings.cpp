// Settings editing: loading the carriers and the settings from the service into the pages,
// saving what the pages hold, the modified state with Apply/OK/Cancel, and the two form checks
// that guard saving and the alert switches.
#include <QPushButton>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

#include <iostream>

#include "alerts/alert_messages.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "desktop/email_page.h"
#include "desktop/main_window.h"
#include "desktop/qt_text.h"
#include "desktop/text_message_page.h"
#include "platform/peer_credentials.h"
#include "platform/service_advice.h"
#include "protocol/named_values.h"

namespace corvane {

namespace {

const char* const kServiceUnreachable =
    "Could not connect to the Corvane Service component.  Please try to restart your computer.  "
    "If the problem persists reinstall the software or contact support.";
const char* const kNotSavedLead = "The settings were not saved: ";
const char* const kRefusedLead = "The settings were not saved.\n\n";
const char* const kNotSavedHint =
    ".\n\nYour changes are still in this window. Press Apply again once the Corvane Service runs.";
// The service answered and refused a value: running it again does not help, another value does.
const char* const kRefusedHint = ".\n\nYour changes are still in this window. Correct the value and press Apply again.";

// Restarting or reinstalling does not help a user the service may not serve: say what does.
std::string NotMemberMessage() {
    const std::string name = AccountName(::getuid());
    return "You are not a member of the group " + std::string(kAdminGroup) +
           " that may configure Corvane. Ask an administrator to run: sudo usermod -aG " + std::string(kAdminGroup) +
           " " + name + ", then log in again.";
}

// The Part's words, then why and what to do, as corvanectl says them.
std::string UnreachableMessage(const std::string& reason, const std::string& advice) {
    std::string message = WrapText(kServiceUnreachable, 45) + "\r\n\r\n" + WrapText(reason + ".", 45);
    if (!advice.empty()) message += "\r\n" + WrapText(advice, 45);
    return message;
}

}  // namespace

void TFormMain::LoadCellularProviders() {
    try {
        ControlClient client(clientOptions_);
        std::vector<TCellularProvider> providers = ParseCellularProviders(client.GetCellularProviders());
        // The list and the drop-down change together only once every line was read, so the
        // selected position always names the matching entry.
        CellularProviders = std::move(providers);
        tabTextMessage->SetProviders(CellularProviders);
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
        loadedSettings_ = settings;
        LoadPages(ValuesOfRecord(settings));
    } catch (const ControlClosedError&) {
        // The service hangs up without a word on a user it does not serve.
        quitRequested_ = true;
        // Root or a member: the service closed for another reason. (This program's own user is
        // not what the service goes by.)
        if (IsAdministrator(::getuid())) {
            dialogs_.ShowMessage(ToQString(UnreachableMessage(
                "The Corvane Service closed the connection without an answer; " + ServiceLogAdvice(), "")));
        } else {
            // On stderr always (the session log keeps it); a dialog at every login would nag.
            std::cerr << "Corvane: " << NotMemberMessage() << std::endl;
            if (!quietStart_) dialogs_.ShowMessage(ToQString(NotMemberMessage()));
        }
    } catch (const CorvaneError& e) {
        // At login the service may simply not be up yet: wait for it first.
        if (quietStart_ && !serviceWaitOver_) {
            waitingForService_ = true;
            return;
        }
        // The reason names the port tried (or what listens there when it is not the service).
        dialogs_.ShowMessage(ToQString(UnreachableMessage(e.what(), RunningAdvice())));
        quitRequested_ = true;
    }
}

void TFormMain::LoadPages(const SettingValues& values) {
    // Filling the controls is not an edit.
    const bool wasLoading = Loading;
    Loading = true;
    for (SettingsPage* page : Pages()) page->Load(values);
    Loading = wasLoading;
}

SettingValues TFormMain::EditedValues() const {
    SettingValues values;
    for (const SettingsPage* page : Pages()) page->Save(values);
    return values;
}

std::optional<PageRefusal> TFormMain::FirstRefusal(const SettingValues& values) const {
    // A value the service sent is judged by the service alone; what the user changed must keep
    // to its setting's rule, as the service's checked save would refuse it.
    SettingValues loaded = ValuesOfRecord(loadedSettings_);
    loaded.insert(loadedNamed_.begin(), loadedNamed_.end());
    for (const SettingsPage* page : Pages()) {
        if (auto refusal = page->Validate(values)) return refusal;
        if (auto refusal = page->RuleRefusal(values, loaded)) return refusal;
    }
    return std::nullopt;
}

void TFormMain::DiscardEdits() {
    LoadPages(ValuesOfRecord(loadedSettings_));
    if (namedLoaded_ && namedSupported_) LoadPages(loadedNamed_);
    btnApply->setEnabled(false);
    ShowTrayIconAsChosen();   // the icon follows the box again
}

bool TFormMain::SaveSettings() {
    // Activations while a message of the save is shown must not refresh under it.
    settingsExchange_ = true;
    const bool saved = SaveShownSettings();
    settingsExchange_ = false;
    return saved;
}

bool TFormMain::SaveShownSettings() {
    // Another client changed settings meanwhile: never overwritten without a word.
    if (!SettleServiceChanges()) return false;
    const SettingValues values = EditedValues();
    // Refused here rather than failing at the next change (an alert without its address).
    if (auto refusal = FirstRefusal(values)) {
        refusal->message = QString::fromLatin1(kRefusedLead) + refusal->message;
        ShowRefusal(*refusal);
        btnApply->setEnabled(true);
        return false;
    }
    const TServiceSettings settings = RecordWith(loadedSettings_, values);
    const StringList list = BuildList(settings, SettingsList::SaveSettings);
    std::string failure;
    try {
        ControlClient client(clientOptions_);
        // An older service takes the values without an answer; that counts as saved, as it did.
        client.SaveSettingsChecked(list);
        loadedSettings_ = settings;
        btnApply->setEnabled(false);
        const bool saved = SaveNamedSettings(values);
        // The Status page shows the service as it now is (a switch turned on, a service back).
        UpdateStatus();
        return saved;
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

void TFormMain::TextChange() { MarkModified(); }

void TFormMain::SwitchEmailAlertsStateChanged(bool on) {
    if (on) ValidateTestEmailForm();   // for its message and focus only
}

void TFormMain::SwitchTextAlertsStateChanged(bool on) {
    if (on) ValidateTextMessageForm();
}

void TFormMain::chkHideSysTrayIconClick() { ShowTrayIconAsChosen(); }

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

void TFormMain::AdvGlowButton3Click() {
    DiscardEdits();
    HideToTray();
}

bool TFormMain::ValidateTestEmailForm() {
    const std::optional<PageRefusal> refusal = tabEmail->CheckTestForm();
    if (refusal) ShowRefusal(*refusal);
    return !refusal;
}

bool TFormMain::ValidateTextMessageForm() {
    const std::optional<PageRefusal> refusal = tabTextMessage->CheckForm();
    if (refusal) ShowRefusal(*refusal);
    return !refusal;
}

void TFormMain::LoadNamedSettings() {
    namedLoaded_ = true;
    NamedValues values;
    try {
        values = ControlClient(clientOptions_).GetNamedSettings();
        namedSupported_ = true;
    } catch (const CorvaneError&) {
        // An older service closes the unknown command without a reply.
        namedSupported_ = false;
    }
    for (SettingsPage* page : Pages())
        if (page->UsesNamedSettings()) page->SetNamedSettingsSupported(namedSupported_);
    if (!namedSupported_) return;
    loadedNamed_ = ByNameValuesOf(values);
    LoadPages(loadedNamed_);
}

bool TFormMain::SaveNamedSettings(const SettingValues& values) {
    if (!namedLoaded_ || !namedSupported_) return true;
    try {
        const NamedValues named = ValuesByName(values);
        ControlClient(clientOptions_).SaveNamedSettings(named);
        loadedNamed_ = ByNameValuesOf(named);
        return true;
    } catch (const CorvaneError& e) {
        // The service answers what it refused; the edits stay and Apply stays available.
        dialogs_.ShowMessage(ToQString(WrapText(std::string("The push settings could not be saved: ") + e.what(), 45)));
        btnApply->setEnabled(true);
        return false;
    }
}

}  // namespace corvane
