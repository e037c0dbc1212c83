/*
 * Lists the DNS entries the service holds and sends it the user's commands to add, edit, remove or
 * update them. The page saves nothing itself: a command goes through Send and Ask to a new
 * ControlClient, and Refresh then reads the entries again. Rows and entries_ share one order, so a
 * row's index finds its entry. Attach has to come first, as the handlers do nothing without
 * dialogs_. When the service closes the connection, supported_ goes false and the page is
 * disabled.
 */
#include "desktop/dns_page.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTreeWidget>
#include <initializer_list>

#include "core/text_rules.h"
#include "desktop/dns_entry_dialog.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"
#include "desktop/user_dialogs.h"

namespace corvane {

namespace {

// The order must match the header labels. kResult stays the last real column, since Refresh sizes
// the columns before it, and kColumns is their count.
enum Column { kName, kProtocol, kHostname, kAddress, kUpdated, kResult, kColumns };

// The service's UTC time in this computer's time, to the minute.
QString ShownTime(const std::string& utc) {
    // The shift to local time relies on the text's own UTC mark: 12:00 with a final Z shows as
    // 14:00 two hours east of UTC. Text that does not parse is shown as it came.
    const QDateTime when = QDateTime::fromString(ToQString(utc), Qt::ISODate);
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : ToQString(utc);
}

// An update waits for the provider's answers (each HTTP request up to 20 s, Cloudflare's a few in
// a row), so it gets as long as Check Now.
constexpr std::chrono::minutes kUpdateNowTime{5};

QString Dash(const std::string& text) { return text.empty() ? QStringLiteral("-") : ToQString(text); }

}  // namespace

DnsPage::DnsPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabDNS", lblDnsHeading, "lblDnsHeading", QStringLiteral("DNS Updates"));
    lblDnsDescription = MakeDescription(
        "lblDnsDescription",
        QStringLiteral("Keep your DNS names pointing at this computer's public ip address. The service updates them "
                       "after every check that finds a change."),
        this);
    body->addWidget(lblDnsDescription);
    lblDnsUnsupported = MakeDescription(
        "lblDnsUnsupported",
        QStringLiteral("The Corvane service on this computer does not support DNS updates. Update the service to use "
                       "them."),
        this);
    // Hidden until a read fails; Refresh also uses this label for other read errors.
    lblDnsUnsupported->setVisible(false);
    body->addWidget(lblDnsUnsupported);

    lstDnsEntries = Named(new QTreeWidget(this), "lstDnsEntries");
    lstDnsEntries->setColumnCount(kColumns);
    lstDnsEntries->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Protocol"), QStringLiteral("Hostname"),
                                    QStringLiteral("Address"), QStringLiteral("Updated"), QStringLiteral("Result")});
    lstDnsEntries->setRootIsDecorated(false);
    lstDnsEntries->setUniformRowHeights(true);
    lstDnsEntries->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDnsEntries->header()->setStretchLastSection(true);
    lstDnsEntries->setToolTip(QStringLiteral("Tokens, keys and passwords stay with the service and are never shown."));
    body->addWidget(lstDnsEntries, 1);

    auto* buttons = MakeButtonRow(body);
    btnAddDnsEntry = MakeButton("btnAddDnsEntry", QStringLiteral("Add..."), this,
                                QStringLiteral("Add a name: an RFC 2136 server, PowerDNS, Cloudflare, a dyndns2 service "
                                               "or DuckDNS."));
    btnEditDnsEntry = MakeButton("btnEditDnsEntry", QStringLiteral("Edit..."), this,
                                 QStringLiteral("Change the chosen entry's settings."));
    btnRemoveDnsEntry = MakeButton("btnRemoveDnsEntry", QStringLiteral("Remove"), this,
                                   QStringLiteral("Stop updating the chosen name; its record stays as it is."));
    btnUpdateDnsEntry = MakeButton("btnUpdateDnsEntry", QStringLiteral("Update Now"), this,
                                   QStringLiteral("Have the service set the chosen name to the current address now."));
    for (QPushButton* button : {btnAddDnsEntry, btnEditDnsEntry, btnRemoveDnsEntry, btnUpdateDnsEntry})
        buttons->addWidget(button);
    buttons->addStretch(1);
    connect(btnAddDnsEntry, &QPushButton::clicked, this, &DnsPage::AddClicked);
    connect(btnEditDnsEntry, &QPushButton::clicked, this, &DnsPage::EditClicked);
    connect(btnRemoveDnsEntry, &QPushButton::clicked, this, &DnsPage::RemoveClicked);
    connect(btnUpdateDnsEntry, &QPushButton::clicked, this, &DnsPage::UpdateClicked);
    connect(lstDnsEntries, &QTreeWidget::itemSelectionChanged, this, &DnsPage::SelectionChanged);
    // The signal's item and column are dropped; EditClicked works from the selection.
    connect(lstDnsEntries, &QTreeWidget::itemDoubleClicked, this, &DnsPage::EditClicked);
    // No signal has come yet, so this sets the buttons for a list with nothing chosen.
    SelectionChanged();
}

// dialogs is kept by address and must outlive the page; options is copied.
void DnsPage::Attach(UserDialogs& dialogs, const ControlClientOptions& options) {
    dialogs_ = &dialogs;
    options_ = options;
}

// Reading at each showing picks up what the service changed while the page was hidden.
void DnsPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    Refresh();
}

// The reply is fetched before anything is replaced, so after a read error the old rows stay, with
// the reason shown above them.
void DnsPage::Refresh() {
    if (dialogs_ == nullptr || !supported_) return;
    NamedValues reply;
    try {
        reply = ControlClient(options_).GetDnsEntries();
    } catch (const ControlClosedError&) {
        // A closed connection is taken to mean that the service does not know the command. Later
        // calls return at the check above.
        ShowUnsupported();
        return;
    } catch (const CorvaneError& e) {
        lblDnsUnsupported->setText(ToQString(std::string("The DNS entries could not be read: ") + e.what()));
        lblDnsUnsupported->setVisible(true);
        return;
    }
    lblDnsUnsupported->setVisible(false);
    const dns::ListedEntry* chosen = Chosen();
    // Copied because chosen points into entries_, which the next line replaces.
    const std::string keep = chosen ? chosen->name : std::string();
    entries_ = dns::SplitDnsEntries(reply);
    lstDnsEntries->clear();
    for (const dns::ListedEntry& e : entries_) {
        auto* item = new QTreeWidgetItem(lstDnsEntries);
        item->setText(kName, ToQString(e.name));
        item->setText(kProtocol, ToQString(e.Get(dns::value::kProtocol)));
        item->setText(kHostname, ToQString(e.Get(dns::value::kHostname)));
        item->setText(kAddress, Dash(e.Addresses()));
        item->setText(kUpdated, e.Get(dns::value::kLastUpdate).empty() ? QStringLiteral("-")
                                                                        : ShownTime(e.Get(dns::value::kLastUpdate)));
        item->setText(kResult, Dash(e.Result()));
        // The last column may be too narrow for a long result, so the tooltip carries it whole.
        item->setToolTip(kResult, item->text(kResult));
    }
    for (int column = 0; column < kResult; ++column) lstDnsEntries->resizeColumnToContents(column);
    Choose(keep);
    // Choose signals nothing when it finds no row, for instance after a removal, so the buttons
    // are brought up to date here.
    SelectionChanged();
}

// Runs command on a client of its own and returns true if it threw nothing. The errors caught
// below are shown to the user and give false; other exceptions pass through to the caller.
bool DnsPage::Ask(const std::function<void(ControlClient&)>& command, const QString& failure,
                  std::optional<std::chrono::milliseconds> timeout) {
    try {
        // A copy, so a longer timeout holds for this call alone.
        ControlClientOptions options = options_;
        if (timeout) options.timeout = timeout;
        ControlClient client(options);
        command(client);
        return true;
    } catch (const ControlClosedError&) {
        ShowUnsupported();
    } catch (const ControlSaveError& e) {
        // The service's reason: it never repeats a secret.
        dialogs_->ShowMessage(failure + QStringLiteral("\n\n") + ToQString(WrapText(e.what(), 45)));
    } catch (const CorvaneError& e) {
        // Shows the error's own text without failure, which goes only with a refused save.
        dialogs_->ShowError(ToQString(e.what()));
    }
    return false;
}

bool DnsPage::Send(const NamedValues& request, const QString& failure, std::optional<std::chrono::milliseconds> timeout) {
    // Capturing by reference is enough, because Ask runs the command before it returns.
    return Ask([&request](ControlClient& client) { client.SaveDnsEntry(request); }, failure, timeout);
}

void DnsPage::AddClicked() {
    if (dialogs_ == nullptr) return;
    DnsEntryDialog dialog(nullptr, this);
    if (dialogs_->ShowModal(dialog) != QDialog::Accepted) return;
    const NamedValues request = dialog.Request();
    // A failed add leaves the list and its selection as they were.
    if (!Send(request, QStringLiteral("The DNS entry was not added."))) return;
    Refresh();
    // Refresh brings back the earlier selection; this moves it to the new entry, whose name is the
    // second pair of the request.
    Choose(request[1].second);
}

void DnsPage::EditClicked() {
    const dns::ListedEntry* chosen = Chosen();
    if (dialogs_ == nullptr || chosen == nullptr) return;
    // The dialog keeps a pointer to this copy. A pointer into entries_ would dangle if the list
    // were read again while the dialog is open.
    const dns::ListedEntry listed = *chosen;
    DnsEntryDialog dialog(&listed, this);
    if (dialogs_->ShowModal(dialog) != QDialog::Accepted) return;
    Send(dialog.Request(), QStringLiteral("The DNS entry %1 was not saved.").arg(ToQString(listed.name)));
    // Runs whether or not the save succeeded, so the list shows what the service really holds.
    Refresh();
}

void DnsPage::RemoveClicked() {
    const dns::ListedEntry* chosen = Chosen();
    if (dialogs_ == nullptr || chosen == nullptr) return;
    // Copied before the question opens, as chosen is valid only until entries_ changes.
    const std::string name = chosen->name;
    const QString question = QStringLiteral("Remove the DNS entry %1 (%2)? Its name is no longer updated; the record "
                                            "stays as it is.")
                                 .arg(ToQString(name), ToQString(chosen->Get(dns::value::kHostname)));
    if (!dialogs_->AskYesNo(QStringLiteral("Remove DNS Entry"), question, UserDialogs::Icon::Question)) return;
    Send({{"Action", "remove"}, {"Entry", name}}, QStringLiteral("The DNS entry %1 was not removed.").arg(ToQString(name)));
    Refresh();
}

void DnsPage::UpdateClicked() {
    const dns::ListedEntry* chosen = Chosen();
    if (dialogs_ == nullptr || chosen == nullptr) return;
    const std::string name = chosen->name;
    const bool sent =
        Send({{"Action", "update"}, {"Entry", name}}, QStringLiteral("The DNS entry %1 was not updated.").arg(ToQString(name)),
             kUpdateNowTime);
    // Comes before the check of sent, so that a failed update's result also reaches the list.
    Refresh();
    if (!sent) return;
    // The entry may be gone or another row chosen by now, so the name is compared before its new
    // address is reported.
    if (const dns::ListedEntry* updated = Chosen(); updated != nullptr && updated->name == name) {
        dialogs_->ShowMessage(QStringLiteral("%1 now points at %2 (%3).")
                                  .arg(ToQString(updated->Get(dns::value::kHostname)), Dash(updated->Addresses()),
                                       Dash(updated->Get(dns::value::kLastResult))));
    }
}

void DnsPage::ShowUnsupported() {
    // Set first, because SelectionChanged reads it to disable the list and the buttons.
    supported_ = false;
    entries_.clear();
    lstDnsEntries->clear();
    lblDnsUnsupported->setText(QStringLiteral("The Corvane service on this computer does not support DNS updates. "
                                              "Update the service to use them."));
    lblDnsUnsupported->setVisible(true);
    SelectionChanged();
}

// Add needs only a service that supports DNS updates; the other three also need a chosen row.
void DnsPage::SelectionChanged() {
    lstDnsEntries->setEnabled(supported_);
    btnAddDnsEntry->setEnabled(supported_);
    const bool chosen = supported_ && Chosen() != nullptr;
    for (QPushButton* button : {btnEditDnsEntry, btnRemoveDnsEntry, btnUpdateDnsEntry}) button->setEnabled(chosen);
}

// Returns a pointer into entries_, valid until the next Refresh or ShowUnsupported, or null when
// no row is chosen.
const dns::ListedEntry* DnsPage::Chosen() const {
    const QTreeWidgetItem* item = lstDnsEntries->currentItem();
    // An item can stay current after it is deselected, so being current is not enough.
    if (item == nullptr || !item->isSelected()) return nullptr;
    const int row = lstDnsEntries->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    // Refresh replaces entries_ while the old rows still stand, so a row past its end gives null.
    return row >= 0 && static_cast<std::size_t>(row) < entries_.size() ? &entries_[static_cast<std::size_t>(row)] : nullptr;
}

// Ignores case and takes the first match; without one the selection stays as it is. entries_ must
// hold at least as many entries as there are rows.
void DnsPage::Choose(const std::string& name) {
    for (int row = 0; row < lstDnsEntries->topLevelItemCount(); ++row) {
        if (EqualsIgnoringCase(entries_[static_cast<std::size_t>(row)].name, name)) {
            lstDnsEntries->setCurrentItem(lstDnsEntries->topLevelItem(row));
            return;
        }
    }
}

}  // namespace corvane
