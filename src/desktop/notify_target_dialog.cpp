/*
 * Shows one form whose rows change with the chosen service, and turns what was typed into a push
 * target URL. The constructor makes a row for each entry of kEditNames up front; ServiceChosen
 * then hides them and brings back those the service's form lists. TargetURL reads the same fields
 * of the same form and leaves trimming, checking and encoding to NotifyTargetURL. The combo box
 * position doubles as the index into NotifyServiceForms(), so both must keep the same order.
 */
#include "desktop/notify_target_dialog.h"

#include <QComboBox>
#include <QFormLayout>

#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

namespace {

// Every field's edit box, by the object name tests and accessibility tools find it by.
constexpr std::pair<NotifyField, const char*> kEditNames[] = {
    {NotifyField::Server, "txtNotifyServer"},   {NotifyField::Topic, "txtNotifyTopic"},
    {NotifyField::Token, "txtNotifyToken"},     {NotifyField::WebhookID, "txtNotifyWebhookID"},
    {NotifyField::UserKey, "txtNotifyUserKey"}, {NotifyField::Chats, "txtNotifyChats"},
    {NotifyField::Channel, "txtNotifyChannel"}, {NotifyField::Devices, "txtNotifyDevices"},
    {NotifyField::Address, "txtNotifyAddress"},
};

}  // namespace

NotifyTargetDialog::NotifyTargetDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NotifyTargetDialog"));
    setWindowTitle(QStringLiteral("Add Push Target"));
    auto* body = new QVBoxLayout(this);
    fields_ = new QFormLayout;
    body->addLayout(fields_);
    cboNotifyService = Named(new QComboBox(this), "cboNotifyService");
    for (const NotifyServiceForm& form : NotifyServiceForms()) cboNotifyService->addItem(QString::fromLatin1(form.name));
    fields_->addRow(QStringLiteral("Service"), cboNotifyService);
    // A field used by a form needs its entry in kEditNames: ServiceChosen and TargetURL look boxes
    // up with at(), which throws when there is none.
    for (const auto& [field, name] : kEditNames) {
        QLineEdit* edit = MakeEdit(name, this);
        // Tokens are secrets: shown while typed, hidden once left.
        if (field == NotifyField::Token) edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        edit->setMinimumWidth(260);
        edits_[field] = edit;
        // Swaps the three-letter prefix, so "txtNotifyServer" gives "lblNotifyServer".
        const QString labelName = QString::fromLatin1(name).replace(0, 3, QStringLiteral("lbl"));
        auto* label = new QLabel(this);
        label->setObjectName(labelName);
        label->setBuddy(edit);
        fields_->addRow(label, edit);
    }
    auto* buttons = MakeButtonRow(body);
    buttons->addStretch(1);
    QPushButton* add = MakeButton("btnNotifyAdd", QStringLiteral("Add"), this);
    QPushButton* cancel = MakeButton("btnNotifyCancel", QStringLiteral("Cancel"), this);
    add->setDefault(true);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    connect(add, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only now because adding the first item to the empty combo box already changes its
    // index, at a time when edits_ was still empty. That is why the first service is set up by the
    // direct call below.
    connect(cboNotifyService, &QComboBox::currentIndexChanged, this, &NotifyTargetDialog::ServiceChosen);
    ServiceChosen(0);
}

void NotifyTargetDialog::ServiceChosen(int index) {
    if (index < 0) return;
    const NotifyServiceForm& form = NotifyServiceForms()[static_cast<std::size_t>(index)];
    // Hiding comes first, so a field that the old and the new service share ends up visible.
    for (const auto& [field, edit] : edits_) fields_->setRowVisible(edit, false);
    for (const NotifyFormField& shown : form.fields) {
        QLineEdit* edit = edits_.at(shown.field);
        if (auto* label = qobject_cast<QLabel*>(fields_->labelForField(edit)))
            label->setText(QString::fromLatin1(shown.label) + (shown.optional ? QStringLiteral(" (optional)") : QString()));
        edit->setToolTip(QString::fromLatin1(shown.hint));
        edit->setPlaceholderText(QString::fromLatin1(shown.byDefault));
        // Replaces what was typed: Discord and Slack share the Token box, and a token of one is no
        // use to the other. The default is real text, not just a placeholder, since
        // NotifyTargetURL fills in nothing for a blank field.
        edit->setText(QString::fromLatin1(shown.byDefault));
        fields_->setRowVisible(edit, true);
    }
}

std::string NotifyTargetDialog::TargetURL() const {
    const NotifyServiceForm& form = NotifyServiceForms()[static_cast<std::size_t>(cboNotifyService->currentIndex())];
    NotifyFormValues values;
    for (const NotifyFormField& field : form.fields) values[field.field] = ToStdString(edits_.at(field.field)->text());
    return NotifyTargetURL(form, values);
}

}  // namespace corvane
