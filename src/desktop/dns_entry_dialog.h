#pragma once
// The dialog that adds or edits a DNS entry: a protocol, then the few fields it takes. A secret
// is never shown back: on an edit its field starts blank, and left blank it stays as it is.
#include <QDialog>
#include <map>
#include <string_view>

#include "providers/dns_provider.h"
#include "protocol/dns_entry_list.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

namespace corvane {

class DnsEntryDialog : public QDialog {
    Q_OBJECT
public:
    // A new entry without `listed`; else the edit of that one (its protocol stays).
    explicit DnsEntryDialog(const dns::ListedEntry* listed, QWidget* parent = nullptr);

    // The SaveDnsEntry request for what was typed: "Action", "Entry", then the settings.
    NamedValues Request() const;

private:
    void ProtocolChosen();
    const dns::DnsProvider& Chosen() const;
    void Show(const dns::ListedEntry& listed);

    bool editing_ = false;
    QComboBox* cboDnsProtocol = nullptr;
    QLineEdit *txtDnsName = nullptr, *txtDnsTTL = nullptr;
    QCheckBox *chkDnsIPv4 = nullptr, *chkDnsIPv6 = nullptr, *chkDnsEnabled = nullptr;
    QFormLayout* form_ = nullptr;
    std::map<std::string_view, QLineEdit*> edits_;  // by value name
    const dns::ListedEntry* listed_ = nullptr;
};

}  // namespace corvane
