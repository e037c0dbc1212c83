#include "desktop/notify_target_dialog.h"

#include <QComboBox>
#include <QFormLayout>

#include "core/setting_rules.h"
#include "core/text_rules.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"
#include "push/push_service.h"
#include "push/push_services.h"

namespace corvane {

namespace {

// Every field's edit box, by the object name tests and accessibility tools find it by.
constexpr std::pair<PushField, const char*> kEditNames[] = {
    {PushField::Server, "txtNotifyServer"},   {PushField::Topic, "txtNotifyTopic"},
    {PushField::Token, "txtNotifyToken"},     {PushField::WebhookID, "txtNotifyWebhookID"},
    {PushField::UserKey, "txtNotifyUserKey"}, {PushField::Chats, "txtNotifyChats"},
    {PushField::Channel, "txtNotifyChannel"}, {PushField::Devices, "txtNotifyDevices"},
    {PushField::Address, "txtNotifyAddress"}, {PushField::User, "txtNotifyUser"},
    {PushField::Rooms, "txtNotifyRooms"},
};

// The first kind of the list: the web hook of the Webhook* values.
constexpr const char* kWebRequestKind = "Custom web request";
const PushFormField kWebRequestAddress{PushField::Address, "Address",
                                       "The web request's address, http:// or https://; its method, headers and "
                                       "body are on the page",
                                       false, "", true};

}  // namespace

NotifyTargetDialog::NotifyTargetDialog(QWidget* parent, Submit submit)
    : QDialog(parent), services_(PushServicesByLabel()), submit_(std::move(submit)) {
    setObjectName(QStringLiteral("NotifyTargetDialog"));
    setWindowTitle(QStringLiteral("Add Push Target"));
    auto* body = new QVBoxLayout(this);
    fields_ = new QFormLayout;
    body->addLayout(fields_);
    cboNotifyService = Named(new QComboBox(this), "cboNotifyService");
    cboNotifyService->addItem(QString::fromLatin1(kWebRequestKind));
    for (const PushService* service : services_) cboNotifyService->addItem(ToQString(service->label));
    fields_->addRow(QStringLiteral("Service"), cboNotifyService);
    for (const auto& [field, name] : kEditNames) {
        QLineEdit* edit = MakeEdit(name, this);
        edit->setMinimumWidth(260);
        edits_[field] = edit;
        const QString labelName = QString::fromLatin1(name).replace(0, 3, QStringLiteral("lbl"));
        auto* label = new QLabel(this);
        label->setObjectName(labelName);
        label->setBuddy(edit);
        fields_->addRow(label, edit);
    }
    lblNotifyRefusal = MakeLabel("lblNotifyRefusal", QString(), this, true);
    lblNotifyRefusal->setVisible(false);
    body->addWidget(lblNotifyRefusal);
    auto* buttons = MakeButtonRow(body);
    buttons->addStretch(1);
    QPushButton* add = MakeButton("btnNotifyAdd", QStringLiteral("Add"), this);
    QPushButton* cancel = MakeButton("btnNotifyCancel", QStringLiteral("Cancel"), this);
    add->setDefault(true);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboNotifyService, &QComboBox::currentIndexChanged, this, &NotifyTargetDialog::ServiceChosen);
    // A new target is most often a push service: the first of them is chosen.
    cboNotifyService->setCurrentIndex(services_.empty() ? 0 : 1);
    ServiceChosen(cboNotifyService->currentIndex());
}

void NotifyTargetDialog::ServiceChosen(int index) {
    if (index < 0) return;
    lblNotifyRefusal->setVisible(false);
    for (const auto& [field, edit] : edits_) fields_->setRowVisible(edit, false);
    const std::vector<PushFormField> webRequest{kWebRequestAddress};
    for (const PushFormField& shown : index == 0 ? webRequest : services_[static_cast<std::size_t>(index - 1)]->form) {
        QLineEdit* edit = edits_.at(shown.field);
        // Secrets: shown while typed, hidden once left.
        edit->setEchoMode(shown.secret ? QLineEdit::PasswordEchoOnEdit : QLineEdit::Normal);
        if (auto* label = qobject_cast<QLabel*>(fields_->labelForField(edit)))
            label->setText(QString::fromLatin1(shown.label) + (shown.optional ? QStringLiteral(" (optional)") : QString()));
        edit->setToolTip(QString::fromLatin1(shown.hint));
        edit->setPlaceholderText(QString::fromLatin1(shown.byDefault));
        edit->setText(QString::fromLatin1(shown.byDefault));
        fields_->setRowVisible(edit, true);
    }
}

const PushService& NotifyTargetDialog::Chosen() const {
    return *services_[static_cast<std::size_t>(cboNotifyService->currentIndex() - 1)];
}

bool NotifyTargetDialog::WebRequestChosen() const { return cboNotifyService->currentIndex() == 0; }

std::string NotifyTargetDialog::TargetURL() const {
    if (WebRequestChosen()) {
        const std::string address(TrimBlanks(ToStdString(edits_.at(PushField::Address)->text())));
        if (address.empty()) throw PushFormError(std::string("The ") + kWebRequestAddress.label + " cannot be blank.");
        if (!HasWebScheme(address) || address.find_first_of("\r\n") != std::string::npos)
            throw PushFormError(std::string("The ") + kWebRequestAddress.label + " must start with http:// or https://.");
        return address;
    }
    PushFormValues values;
    for (const PushFormField& field : Chosen().form) values[field.field] = ToStdString(edits_.at(field.field)->text());
    const std::string url = PushTargetURL(Chosen(), values);
    // What the form let through but the service's rules refuse (a token of the wrong shape).
    try {
        CheckNotifyURL(url);
    } catch (const NotifyURLError& e) {
        throw PushFormError(std::string(Chosen().label) + " does not take these values: " + e.what() + ".");
    }
    return url;
}

void NotifyTargetDialog::accept() {
    std::string refusal;
    try {
        refusal = submit_ ? submit_(TargetURL(), WebRequestChosen()) : std::string();
    } catch (const PushFormError& e) {
        refusal = e.what();
    }
    if (refusal.empty()) return QDialog::accept();
    lblNotifyRefusal->setText(ToQString(refusal));
    lblNotifyRefusal->setVisible(true);
}

}  // namespace corvane
