#pragma once
// The Push page: a web hook called at each change, with presets for the usual push services.
// Its settings travel by name, fetched when the page is first shown.
#include <optional>

#include "alerts/webhook.h"
#include "desktop/settings_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace corvane {

class NotifyTargetsPanel;
class OnOffSwitch;
class UserDialogs;
struct ControlClientOptions;

class PushPage : public SettingsPage {
    Q_OBJECT
public:
    explicit PushPage(QWidget* parent = nullptr);

    bool UsesNamedSettings() const override { return true; }
    std::optional<PageRefusal> Validate(const SettingValues& all) const override;
    void SetNamedSettingsSupported(bool supported) override;
    // What a test push needs: an address.
    std::optional<PageRefusal> CheckTestForm() const;
    // The list of push targets: the service it asks and where it shows what happened.
    void AttachTargets(UserDialogs& dialogs, const ControlClientOptions& options);

signals:
    void sendTestRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PresetChosen(int index);
    // A field that still holds a preset's placeholder.
    std::optional<PageRefusal> PlaceholderLeft() const;
    // Selects the first preset placeholder at or after `from` in the field; false if none.
    bool SelectPlaceholder(QWidget* field, int from);
    void URLEdited(const QString& text);
    // The custom web request taken out of the list: its fields emptied, switched off (Apply keeps it).
    void ClearWebRequest();
    QWidget* FirstFieldWithPlaceholder() const;

    QString urlBeforeEdit_;

    QLabel *lblPushHeading = nullptr, *lblPushDescription = nullptr, *lblPushUnsupported = nullptr,
           *lblPushAlerts = nullptr, *lblPushPreset = nullptr, *lblWebhookURL = nullptr, *lblWebhookMethod = nullptr,
           *lblWebhookContentType = nullptr, *lblWebhookHeaders = nullptr, *lblWebhookBody = nullptr,
           *lblWebRequest = nullptr;
    OnOffSwitch* SwitchPushAlerts = nullptr;
    QComboBox *cboPushPreset = nullptr, *cboWebhookMethod = nullptr;
    QLineEdit *txtWebhookURL = nullptr, *txtWebhookContentType = nullptr;
    QPlainTextEdit *txtWebhookHeaders = nullptr, *txtWebhookBody = nullptr;
    NotifyTargetsPanel* grpPushTargets = nullptr;
};

}  // namespace corvane
