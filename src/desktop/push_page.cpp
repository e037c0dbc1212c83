#include "desktop/push_page.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <initializer_list>

#include "common/alert_messages.h"
#include "common/webhook_presets.h"
#include "desktop/notify_targets_panel.h"
#include "desktop/on_off_switch.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

PushPage::PushPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body =
        MakePageFrame(*this, "tabPush", lblPushHeading, "lblPushHeading", QStringLiteral("Push Alert Settings"));
    lblPushDescription = MakeDescription(
        "lblPushDescription",
        QStringLiteral("Send a push notification (ntfy, Gotify, Discord, Slack and others) when your ip address "
                       "changes."),
        this);
    body->addWidget(lblPushDescription);
    lblPushUnsupported = MakeDescription(
        "lblPushUnsupported",
        QStringLiteral("The Corvane service on this computer does not support push alerts. Update the service to "
                       "use them."),
        this);
    lblPushUnsupported->setVisible(false);
    body->addWidget(lblPushUnsupported);

    auto* grid = MakeGrid(body);
    grid->setVerticalSpacing(7);
    lblPushAlerts = MakeLabel("lblPushAlerts", QStringLiteral("Send Push Alerts"), this);
    SwitchPushAlerts = Named(new OnOffSwitch(this), "SwitchPushAlerts");
    lblPushPreset = MakeLabel("lblPushPreset", QStringLiteral("Preset"), this);
    cboPushPreset = Named(new QComboBox(this), "cboPushPreset");
    cboPushPreset->setToolTip(QStringLiteral("Fill the fields for a push service, then complete the URL."));
    cboPushPreset->addItem(QStringLiteral("Choose a preset..."));
    for (const WebhookPreset& preset : WebhookPresets()) cboPushPreset->addItem(ToQString(preset.name));
    lblWebhookURL = MakeLabel("lblWebhookURL", QStringLiteral("URL"), this);
    txtWebhookURL = MakeEdit("txtWebhookURL", this, QStringLiteral("The web hook address, http:// or https://"));
    lblWebhookMethod = MakeLabel("lblWebhookMethod", QStringLiteral("Method"), this);
    cboWebhookMethod = Named(new QComboBox(this), "cboWebhookMethod");
    cboWebhookMethod->addItems({QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("GET")});
    lblWebhookContentType = MakeLabel("lblWebhookContentType", QStringLiteral("Content Type"), this);
    txtWebhookContentType = MakeEdit("txtWebhookContentType", this);
    lblWebhookHeaders = MakeLabel("lblWebhookHeaders", QStringLiteral("Headers"), this);
    txtWebhookHeaders = Named(new QPlainTextEdit(this), "txtWebhookHeaders");
    txtWebhookHeaders->setToolTip(QStringLiteral("Extra header lines, one \"Name: value\" per line (for tokens)."));
    txtWebhookHeaders->setFixedHeight(44);
    lblWebhookBody = MakeLabel("lblWebhookBody", QStringLiteral("Body"), this);
    txtWebhookBody = Named(new QPlainTextEdit(this), "txtWebhookBody");
    txtWebhookBody->setToolTip(
        QStringLiteral("Placeholders: [[ComputerName]], [[PublicIPAddress]], [[PreviousPublicIPAddress]], "
                       "[[LocalIPAddress]], [[Time]]"));
    txtWebhookBody->setFixedHeight(64);
    for (QPlainTextEdit* edit : {txtWebhookHeaders, txtWebhookBody}) edit->setTabChangesFocus(true);

    grid->addWidget(lblPushAlerts, 0, 0);
    grid->addWidget(SwitchPushAlerts, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblPushPreset, 0, 2, Qt::AlignRight);
    grid->addWidget(cboPushPreset, 0, 3);
    grid->addWidget(lblWebhookURL, 1, 0);
    grid->addWidget(txtWebhookURL, 1, 1, 1, 3);
    grid->addWidget(lblWebhookMethod, 2, 0);
    grid->addWidget(cboWebhookMethod, 2, 1, Qt::AlignLeft);
    grid->addWidget(lblWebhookContentType, 2, 2, Qt::AlignRight);
    grid->addWidget(txtWebhookContentType, 2, 3);
    grid->addWidget(lblWebhookHeaders, 3, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookHeaders, 3, 1, 1, 3);
    grid->addWidget(lblWebhookBody, 4, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookBody, 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    grpPushTargets = new NotifyTargetsPanel(this);
    body->addWidget(grpPushTargets);

    body->addStretch(1);
    auto* buttons = MakeButtonRow(body);
    btnSendTestPush = MakeButton("btnSendTestPush", QStringLiteral("Send Test Push"), this,
                                 QStringLiteral("Send a test push with the settings on this page."));
    buttons->addWidget(btnSendTestPush);
    buttons->addStretch(1);

    bindings_.Bind(SwitchPushAlerts, webhook_setting::kEnabled);
    bindings_.Bind(txtWebhookURL, webhook_setting::kURL);
    bindings_.Bind(cboWebhookMethod, webhook_setting::kMethod);
    bindings_.Bind(txtWebhookContentType, webhook_setting::kContentType);
    bindings_.Bind(txtWebhookHeaders, webhook_setting::kHeaders);
    bindings_.Bind(txtWebhookBody, webhook_setting::kBody);
    ReportEdits();
    connect(cboPushPreset, &QComboBox::activated, this, &PushPage::PresetChosen);
    connect(btnSendTestPush, &QPushButton::clicked, this, &PushPage::sendTestRequested);
}

void PushPage::SetNamedSettingsSupported(bool supported) {
    lblPushUnsupported->setVisible(!supported);
    for (QWidget* control : std::initializer_list<QWidget*>{SwitchPushAlerts, cboPushPreset, txtWebhookURL,
                                                             cboWebhookMethod, txtWebhookContentType,
                                                             txtWebhookHeaders, txtWebhookBody, btnSendTestPush})
        control->setEnabled(supported);
    // Targets are commands of their own: asked for even when the settings by name are not known.
    grpPushTargets->Refresh();
}

void PushPage::AttachTargets(UserDialogs& dialogs, const ControlClientOptions& options) {
    grpPushTargets->Attach(dialogs, options);
}

std::optional<PageRefusal> PushPage::CheckTestForm() const {
    if (txtWebhookURL->text().isEmpty())
        return PageRefusal{QString::fromLatin1(test_message_text::kPushURLBlank), txtWebhookURL};
    return std::nullopt;
}

WebhookConfig PushPage::ShownConfig() const {
    return {.url = ToStdString(txtWebhookURL->text()),
            .method = ToStdString(cboWebhookMethod->currentText()),
            .contentType = ToStdString(txtWebhookContentType->text()),
            .headers = ToStdString(txtWebhookHeaders->toPlainText()),
            .body = ToStdString(txtWebhookBody->toPlainText())};
}

void PushPage::PresetChosen(int index) {
    const auto presets = WebhookPresets();
    if (index < 1 || static_cast<std::size_t>(index) > presets.size()) return;
    const WebhookPreset& preset = presets[static_cast<std::size_t>(index - 1)];
    bindings_.Load({{std::string(webhook_setting::kURL), std::string(preset.url)},
                    {std::string(webhook_setting::kMethod), std::string(preset.method)},
                    {std::string(webhook_setting::kContentType), std::string(preset.contentType)},
                    {std::string(webhook_setting::kHeaders), std::string(preset.headers)},
                    {std::string(webhook_setting::kBody), std::string(preset.body)}});
    cboPushPreset->setCurrentIndex(0);
    emit edited();
    // The part in angle brackets is the user's to fill in.
    const int open = txtWebhookURL->text().indexOf(QLatin1Char('<'));
    txtWebhookURL->setFocus();
    if (open >= 0) txtWebhookURL->setSelection(open, txtWebhookURL->text().indexOf(QLatin1Char('>'), open) - open + 1);
}

}  // namespace corvane
