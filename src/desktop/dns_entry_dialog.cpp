/*
 * One form serves all providers. The constructor makes an edit for each text value and keeps it in
 * edits_ under the value's name; ProtocolChosen then shows just the rows that the chosen provider
 * lists. Show fills the form from an existing entry, and Request turns it back into named values
 * for the service. Whether the dialog adds or edits is settled at construction and changes what is
 * locked, what is hinted and what is sent.
 */
#include "desktop/dns_entry_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <algorithm>

#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

namespace {

// The edits made in a loop have no member of their own, so the value's name tells them apart.
QString ObjectNameOf(std::string_view value) { return QStringLiteral("txtDns") + ToQString(value); }

}  // namespace

// listed is kept as a pointer, not copied, so the entry must outlive the dialog.
DnsEntryDialog::DnsEntryDialog(const dns::ListedEntry* listed, QWidget* parent)
    : QDialog(parent), editing_(listed != nullptr), listed_(listed) {
    setObjectName(QStringLiteral("DnsEntryDialog"));
    setWindowTitle(editing_ ? QStringLiteral("Edit DNS Entry") : QStringLiteral("Add DNS Entry"));
    auto* body = new QVBoxLayout(this);
    form_ = new QFormLayout;
    body->addLayout(form_);
    cboDnsProtocol = Named(new QComboBox(this), "cboDnsProtocol");
    // The list shows each provider's title; the entry stores its name.
    for (const dns::DnsProvider* provider : dns::DnsProviders::All())
        cboDnsProtocol->addItem(ToQString(provider->title), ToQString(provider->name));
    form_->addRow(QStringLiteral("Protocol"), cboDnsProtocol);
    txtDnsName = MakeEdit("txtDnsName", this, QStringLiteral("A short name of your own for this entry."));
    txtDnsName->setPlaceholderText(QStringLiteral("home"));
    form_->addRow(QStringLiteral("Entry name"), txtDnsName);
    for (const std::string_view value : dns::kTextValues) {
        // The protocol is picked in the combo box and gets no edit.
        if (value == dns::value::kProtocol) continue;
        auto* edit = new QLineEdit(this);
        edit->setObjectName(ObjectNameOf(value));
        edit->setMinimumWidth(280);
        // Secrets: shown while typed, hidden once left.
        if (dns::IsSecretDnsValue(value)) edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
        edits_[value] = edit;
        form_->addRow(ToQString(value), edit);
    }
    txtDnsTTL = MakeEdit("txtDnsTTL", this, QStringLiteral("Seconds a resolver may keep the record."));
    form_->addRow(QStringLiteral("TTL"), txtDnsTTL);
    chkDnsIPv4 = Named(new QCheckBox(QStringLiteral("Keep the A record (IPv4 address)"), this), "chkDnsIPv4");
    chkDnsIPv6 = Named(new QCheckBox(QStringLiteral("Keep the AAAA record (IPv6 address; needs the IPv6 watch)"), this),
                       "chkDnsIPv6");
    chkDnsEnabled = Named(new QCheckBox(QStringLiteral("Update this name"), this), "chkDnsEnabled");
    // These ticks, with IPv6 left off, are the defaults that Request leaves unsaid for a new
    // entry.
    chkDnsIPv4->setChecked(true);
    chkDnsEnabled->setChecked(true);
    for (QCheckBox* box : {chkDnsIPv4, chkDnsIPv6, chkDnsEnabled}) form_->addRow(QString(), box);

    auto* buttons = MakeButtonRow(body);
    buttons->addStretch(1);
    QPushButton* save = MakeButton("btnDnsSave", editing_ ? QStringLiteral("Save") : QStringLiteral("Add"), this);
    QPushButton* cancel = MakeButton("btnDnsCancel", QStringLiteral("Cancel"), this);
    save->setDefault(true);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cboDnsProtocol, &QComboBox::currentIndexChanged, this, &DnsEntryDialog::ProtocolChosen);
    if (editing_) Show(*listed);
    // Needed even after the connection above: the combo box took its first item before it was
    // connected, and Show signals nothing when the index stays the same.
    ProtocolChosen();
}

void DnsEntryDialog::Show(const dns::ListedEntry& listed) {
    const dns::DnsProvider* protocol = dns::FindProvider(listed.Get(dns::value::kProtocol));
    const int index = protocol != nullptr ? cboDnsProtocol->findData(ToQString(protocol->name)) : -1;
    cboDnsProtocol->setCurrentIndex(index < 0 ? 0 : index);
    // Locked because the request for an edit carries no protocol.
    cboDnsProtocol->setEnabled(false);
    txtDnsName->setText(ToQString(listed.name));
    // The name tells the service which entry is meant, so an edit cannot change it.
    txtDnsName->setReadOnly(true);
    for (const auto& [value, edit] : edits_) {
        // Stays blank, which Request takes as "keep the stored one".
        if (dns::IsSecretDnsValue(value)) continue;
        std::string text = listed.Get(value);
        // Request makes the opposite call, ServerFromForm, before sending; the two must stay a
        // pair.
        if (value == dns::value::kServer && protocol) text = dns::ServerForForm(*protocol, text);
        edit->setText(ToQString(text));
    }
    txtDnsTTL->setText(ToQString(listed.Get(dns::value::kTTL)));
    // An absent value counts as on here and for kEnabled, but as off for IPv6, which must be
    // present and not "0".
    chkDnsIPv4->setChecked(listed.Get(dns::value::kIPv4) != "0");
    chkDnsIPv6->setChecked(!listed.Get(dns::value::kIPv6).empty() && listed.Get(dns::value::kIPv6) != "0");
    chkDnsEnabled->setChecked(listed.Get(dns::value::kEnabled) != "0");
}

// Falls back to the first provider when the name is not found, so callers get a valid reference as
// long as the provider list is not empty.
const dns::DnsProvider& DnsEntryDialog::Chosen() const {
    const dns::DnsProvider* chosen = dns::FindProvider(ToStdString(cboDnsProtocol->currentData().toString()));
    return chosen != nullptr ? *chosen : *dns::DnsProviders::All().front();
}

// Hidden edits keep their text, so switching to another protocol and back loses nothing typed.
void DnsEntryDialog::ProtocolChosen() {
    const dns::DnsProvider& protocol = Chosen();
    const std::vector<dns::ProviderValue>& fields = protocol.values;
    for (const auto& [value, edit] : edits_) {
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const dns::ProviderValue& f) { return f.value == value; });
        const bool shown = field != fields.end();
        form_->setRowVisible(edit, shown);
        if (!shown) continue;
        // The row was made with the bare value name as its label; the provider's own wording
        // replaces it.
        if (auto* label = qobject_cast<QLabel*>(form_->labelForField(edit))) label->setText(ToQString(field->label));
        QString placeholder = ToQString(field->hint);
        if (editing_ && listed_ != nullptr && dns::IsSecretDnsValue(value) && listed_->HasSecret(value))
            placeholder = QStringLiteral("unchanged (type a new one to replace it)");
        edit->setPlaceholderText(placeholder);
    }
    form_->setRowVisible(txtDnsTTL, protocol.usesTTL);
    txtDnsTTL->setPlaceholderText(ToQString(protocol.ttlHint));
}

// "Action" comes first and "Entry" second; DnsPage::AddClicked reads the name by that position.
NamedValues DnsEntryDialog::Request() const {
    const dns::DnsProvider& protocol = Chosen();
    NamedValues request{{"Action", editing_ ? "set" : "add"}, {"Entry", ToStdString(txtDnsName->text().trimmed())}};
    if (!editing_) request.emplace_back(std::string(dns::value::kProtocol), std::string(protocol.name));
    // On an edit every shown value goes (an emptied one falls back to its default); a secret
    // only when one was typed.
    const auto put = [&](std::string_view value, const std::string& text) {
        // With an empty hostname, an add leaves the value out while an edit sends it empty. An
        // empty secret is left out in both.
        if (text.empty() && (!editing_ || dns::IsSecretDnsValue(value))) return;
        request.emplace_back(std::string(value), text);
    };
    for (const dns::ProviderValue& field : protocol.values) {
        // at() throws for an unknown name, so each value a provider lists must also be in
        // kTextValues and not be the protocol.
        const QLineEdit* edit = edits_.at(field.value);
        // Secrets go exactly as typed, since a blank at either end may belong to them.
        std::string text = dns::IsSecretDnsValue(field.value) ? ToStdString(edit->text())
                                                              : ToStdString(edit->text().trimmed());
        if (field.value == dns::value::kServer) text = dns::ServerFromForm(protocol, text);
        put(field.value, text);
    }
    if (protocol.usesTTL) put(dns::value::kTTL, ToStdString(txtDnsTTL->text().trimmed()));
    const std::pair<std::string_view, const QCheckBox*> switches[] = {
        {dns::value::kIPv4, chkDnsIPv4}, {dns::value::kIPv6, chkDnsIPv6}, {dns::value::kEnabled, chkDnsEnabled}};
    for (const auto& [value, box] : switches) {
        // A new entry sends only the switches that differ from their default: with all three
        // ticked, just IPv6 as "1"; with only IPv4 ticked, just kEnabled as "0".
        const bool byDefault = value != dns::value::kIPv6;
        if (editing_ || box->isChecked() != byDefault) request.emplace_back(std::string(value), box->isChecked() ? "1" : "0");
    }
    return request;
}

}  // namespace corvane
