// The Push page: its settings travel by name (GetNamedSettings / SaveNamedSettings), apart from
// the 18-value SaveSettings list, and its presets fill the fields for the usual push services.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/named_values.h"
#include "common/text_rules.h"
#include "common/webhook.h"
#include "common/webhook_presets.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "desktop/qt_text.h"

namespace corvane {

namespace {

// Moves the webhook settings between the service and the Push page, and lets a preset overwrite
// the fields. Loading comes first: it records whether the named settings could be fetched, and
// saving sends nothing unless they were. Load and save each open their own ControlClient, while
// choosing a preset changes only the controls and marks the window modified, leaving the sending
// to a later save. Load and preset share the method lookup, which compares in upper case and falls
// back to the first entry, so "post" selects "POST" and an empty or unlisted method selects entry
// 0.
void SetMethod(QComboBox& box, const std::string& method) {
    const int index = box.findText(ToQString(method).toUpper());
    box.setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

void TFormMain::LoadPushSettings() {
    pushLoaded_ = true;
    // Filling the fields is not an edit.
    const bool wasLoading = Loading;
    // The earlier value is put back by the destructor of the guard below, on the early return as
    // well as at the end, so a load that runs during window creation does not end the creation's
    // own Loading state.
    Loading = true;
    struct Restore {
        bool value;
        ~Restore() { Loading = value; }
    } restore{wasLoading};
    NamedValues values;
    try {
        values = ControlClient(clientOptions_).GetNamedSettings();
        pushSupported_ = true;
    } catch (const CorvaneError&) {
        // An older service closes the unknown command without a reply.
        pushSupported_ = false;
    }
    lblPushUnsupported->setVisible(!pushSupported_);
    for (QWidget* control : std::initializer_list<QWidget*>{SwitchPushAlerts, cboPushPreset, txtWebhookURL,
                                                             cboWebhookMethod, txtWebhookContentType,
                                                             txtWebhookHeaders, txtWebhookBody, btnSendTestPush}) {
        control->setEnabled(pushSupported_);
    }
    // The fields keep what they held, now disabled, and the preset list is not filled.
    if (!pushSupported_) return;
    // A name missing from the answer reads as an empty string, so the fields below need no case of
    // their own for it.
    const auto text = [&values](std::string_view name) {
        const std::string* value = FindNamedValue(values, name);
        return value ? *value : std::string();
    };
    const std::string enabled = text(webhook_setting::kEnabled);
    // An absent or empty value means off and is tested first, so StrToBool is never given an empty
    // string.
    SwitchPushAlerts->setOn(!enabled.empty() && StrToBool(enabled));
    txtWebhookURL->setText(ToQString(text(webhook_setting::kURL)));
    SetMethod(*cboWebhookMethod, text(webhook_setting::kMethod));
    txtWebhookContentType->setText(ToQString(text(webhook_setting::kContentType)));
    txtWebhookHeaders->setPlainText(ToQString(text(webhook_setting::kHeaders)));
    txtWebhookBody->setPlainText(ToQString(text(webhook_setting::kBody)));

    // Cleared first so that a repeated load does not list the presets twice. The prompt takes
    // entry 0, which shifts each preset one place down.
    cboPushPreset->clear();
    cboPushPreset->addItem(QStringLiteral("Choose a preset..."));
    for (const WebhookPreset& preset : WebhookPresets()) cboPushPreset->addItem(ToQString(preset.name));
}

// True also means there was nothing to send; false is returned only after the user has been told.
bool TFormMain::SavePushSettings() {
    if (!pushLoaded_ || !pushSupported_) return true;
    // The six values go together, as shown on the page, whether or not they were edited.
    const NamedValues values = {
        {std::string(webhook_setting::kEnabled), BoolToStr(SwitchPushAlerts->isOn())},
        {std::string(webhook_setting::kURL), ToStdString(txtWebhookURL->text())},
        {std::string(webhook_setting::kMethod), ToStdString(cboWebhookMethod->currentText())},
        {std::string(webhook_setting::kContentType), ToStdString(txtWebhookContentType->text())},
        {std::string(webhook_setting::kHeaders), ToStdString(txtWebhookHeaders->toPlainText())},
        {std::string(webhook_setting::kBody), ToStdString(txtWebhookBody->toPlainText())},
    };
    try {
        ControlClient(clientOptions_).SaveNamedSettings(values);
        return true;
    } catch (const CorvaneError& e) {
        // The service answers what it refused; the edits stay and Apply stays available.
        dialogs_.ShowMessage(ToQString(WrapText(std::string("The push settings could not be saved: ") + e.what(), 45)));
        btnApply->setEnabled(true);
        return false;
    }
}

void TFormMain::cboPushPresetActivated(int index) {
    const auto presets = WebhookPresets();
    // Entry 0 is the prompt, so entry 1 is presets[0] and the last valid index equals the number
    // of presets.
    if (index < 1 || static_cast<std::size_t>(index) > presets.size()) return;
    const WebhookPreset& preset = presets[static_cast<std::size_t>(index - 1)];
    txtWebhookURL->setText(ToQString(preset.url));
    SetMethod(*cboWebhookMethod, std::string(preset.method));
    txtWebhookContentType->setText(ToQString(preset.contentType));
    txtWebhookHeaders->setPlainText(ToQString(preset.headers));
    txtWebhookBody->setPlainText(ToQString(preset.body));
    // Back to the prompt, so the same preset can be chosen again. Setting the index from code does
    // not emit the activated signal.
    cboPushPreset->setCurrentIndex(0);
    MarkModified();
    // The part in angle brackets is the user's to fill in.
    const int open = txtWebhookURL->text().indexOf(QLatin1Char('<'));
    txtWebhookURL->setFocus();
    // Selects the placeholder with both brackets, so typing replaces it whole: in "a/<topic>" the
    // brackets are at 2 and 8, giving a length of 8 - 2 + 1 = 7.
    if (open >= 0) txtWebhookURL->setSelection(open, txtWebhookURL->text().indexOf(QLatin1Char('>'), open) - open + 1);
}

}  // namespace corvane
