/*
 * Builds the page that sums up the service's state and holds the on/off switches of the alerts.
 * The constructor creates every label once, with the optional ones hidden, and binds the switches
 * to their settings. After that the Show methods only replace texts and toggle visibility, so they
 * can be called again in any order. They fetch nothing themselves: the caller brings the values,
 * and the page formats them. Switch changes and the button's click are passed on, not acted upon
 * here.
 */
#include "desktop/status_page.h"

#include <QFrame>
#include <QPushButton>
#include <QStringList>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "core/reachability.h"
#include "desktop/elided_label.h"
#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

StatusPage::StatusPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabStatus", Label15, "Label15", QStringLiteral("Status"));
    Label16 = MakeDescription("Label16", QStringLiteral("When your ip address changes, Corvane can send alerts."), this);
    body->addWidget(Label16);

    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("statusCard"));
    // The button at the card's top right: the lines beside it come and go and wrap, it stays.
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 12, 14, 12);
    cardRow->setSpacing(12);
    auto* cardLayout = new QVBoxLayout;
    cardLayout->setSpacing(8);
    // The stretch of 1 gives the spare width to the text column, while the button added later
    // keeps its own size.
    cardRow->addLayout(cardLayout, 1);
    // A host name may have 63 characters: the line ends in an ellipsis, the tooltip has it whole.
    lblComputerName = Named(new ElidedLabel(QStringLiteral("Computer Name: "), card), "lblComputerName");
    lblPublicIP = Named(new ElidedLabel(QStringLiteral("Public IP Address: "), card), "lblPublicIP");
    lblLocalIP = Named(new ElidedLabel(QStringLiteral("Local IP Address: "), card), "lblLocalIP");
    lblPublicIPv6 = Named(new ElidedLabel(QStringLiteral("Public IPv6 Address: "), card), "lblPublicIPv6");
    // Selectable so that a user can copy an address. The list order is the order on the card, with
    // the local address above the IPv6 one.
    for (QLabel* label : {lblComputerName, lblPublicIP, lblLocalIP, lblPublicIPv6}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cardLayout->addWidget(label);
    }
    lblPublicIPv6->hide();  // shown while the service reports an IPv6 address
    // One label serves several messages: ShowChecks and ShowCheckNowFailure both write to it, so
    // the later call replaces the earlier text.
    lblLastCheck = MakeLabel("lblLastCheck", QString(), card);
    lblLastCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLastCheck->setWordWrap(true);
    lblLastCheck->hide();  // shown while the service reports its checks
    cardLayout->addWidget(lblLastCheck);
    btnCheckNow = MakeButton("btnCheckNow", QStringLiteral("Check Now"), card,
                             QStringLiteral("Ask for the public address now"));
    cardRow->addWidget(btnCheckNow, 0, Qt::AlignTop);
    // Its own label, apart from the reachability verdict that ShowChecks adds to its lines, so
    // neither text overwrites the other.
    lblReachability = MakeLabel("lblReachability", QString(), card, true);
    lblReachability->hide();   // shown once the service tells how this computer is reached
    cardLayout->addWidget(lblReachability);
    body->addWidget(card);

    auto* grid = MakeGrid(body);
    grid->setColumnMinimumWidth(0, 150);
    Label1 = MakeLabel("Label1", QStringLiteral("Send Email Alerts"), this);
    Label2 = MakeLabel("Label2", QStringLiteral("Send Text Alerts"), this);
    Label21 = MakeLabel("Label21", QStringLiteral("Run Program"), this);
    Label22 = MakeLabel("Label22", QStringLiteral("FTP Web Page"), this);
    SwitchEmailAlerts = Named(new OnOffSwitch(this), "SwitchEmailAlerts");
    SwitchTextAlerts = Named(new OnOffSwitch(this), "SwitchTextAlerts");
    SwitchRunProgram = Named(new OnOffSwitch(this), "SwitchRunProgram");
    SwitchFTP = Named(new OnOffSwitch(this), "SwitchFTP");
    int row = 0;
    // The position in this list sets the grid row: Label1 and its switch land in row 0, Label22
    // and its switch in row 3.
    for (auto [label, control] : {std::pair{Label1, SwitchEmailAlerts}, std::pair{Label2, SwitchTextAlerts},
                                  std::pair{Label21, SwitchRunProgram}, std::pair{Label22, SwitchFTP}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        ++row;
    }
    // The empty third column takes the spare width, which keeps the switches close to their
    // labels.
    grid->setColumnStretch(2, 1);
    // Hidden, yet bound below like the other two, so their settings still take part in loading and
    // saving this page. The list type is spelled out because labels and switches share only a base
    // class.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Label21, SwitchRunProgram, Label22, SwitchFTP})
        hidden->setVisible(false);
    lblAlertFailures = MakeLabel("lblAlertFailures", QString(), this, true);
    lblAlertFailures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblAlertFailures->hide();   // shown while a channel's last send failed
    body->addWidget(lblAlertFailures);
    lblDnsHeading = MakeLabel("lblDnsHeading", QStringLiteral("DNS entries"), this);
    lblDnsEntries = MakeLabel("lblDnsEntries", QString(), this, true);
    lblDnsEntries->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(lblDnsHeading);
    body->addWidget(lblDnsEntries);
    lblDnsHeading->hide();   // shown while there are entries
    lblDnsEntries->hide();
    // Takes up the height left over, so the content stays together at the top however many of the
    // optional lines are showing.
    body->addStretch(1);

    // Bind throws for a name the settings table lacks or a row that is not a boolean, so a
    // mistyped name here shows as soon as the page is constructed.
    bindings_.Bind(SwitchEmailAlerts, "EmailEnabled");
    bindings_.Bind(SwitchTextAlerts, "SMSTextEnabled");
    bindings_.Bind(SwitchRunProgram, "RunProgramEnabled");
    bindings_.Bind(SwitchFTP, "FTPEnabled");
    ReportEdits();
    connect(SwitchEmailAlerts, &OnOffSwitch::stateChanged, this, &StatusPage::emailAlertsSwitched);
    connect(SwitchTextAlerts, &OnOffSwitch::stateChanged, this, &StatusPage::textAlertsSwitched);
    // The click is only passed on; if the request fails, the reason comes back through
    // ShowCheckNowFailure.
    connect(btnCheckNow, &QPushButton::clicked, this, &StatusPage::checkNowClicked);
}

void StatusPage::SetHeading(const QString& text) { Label15->setText(text); }

void StatusPage::ShowAddresses(bool current, const std::string& computerName, const std::string& publicIP,
                               const std::string& localIP, const std::string& publicIPv6) {
    // When `current` is false the first line gives way to the notice that the service is not
    // reachable. The address lines still show whatever the caller passed, so it decides whether
    // old addresses stay visible.
    lblComputerName->setText(current ? QStringLiteral("Computer Name: ") + ToQString(computerName)
                                     : QString::fromLatin1(kServiceNotReachable));
    lblPublicIP->setText(QStringLiteral("Public IP Address: ") + ToQString(publicIP));
    lblPublicIPv6->setText(QStringLiteral("Public IPv6 Address: ") + ToQString(publicIPv6));
    // Depends on the address alone, not on `current`; the other addresses keep their caption even
    // when empty.
    lblPublicIPv6->setVisible(!publicIPv6.empty());
    lblLocalIP->setText(QStringLiteral("Local IP Address: ") + ToQString(localIP));
}

void StatusPage::ShowChecks(const std::optional<CheckStatus>& checks) {
    QStringList lines;
    // Read once, so that the last and the next check are worded relative to the same moment.
    const std::time_t now = std::time(nullptr);
    if (checks && checks->last) lines << ToQString(LastCheckLine(*checks->last, now));
    if (checks && checks->nextTimerCheck) lines << ToQString(NextCheckLine(*checks->nextTimerCheck, now));
    // Without a status, or with a word that ReachabilityFromWord does not recognise, there is no
    // verdict and the line is left out.
    if (const auto verdict = checks ? ReachabilityFromWord(checks->reachability) : std::nullopt)
        lines << ToQString(ReachabilityText(*verdict));
    lblLastCheck->setText(lines.join(QLatin1Char('\n')));
    // Each line is optional on its own: a known next check without a last one still shows. With
    // none at all the label is hidden, which also clears an earlier Check Now failure.
    lblLastCheck->setVisible(!lines.isEmpty());
}

void StatusPage::ShowCheckNowFailure(const QString& reason) {
    // Replaces the check lines rather than adding to them; the next ShowChecks call puts them
    // back.
    lblLastCheck->setText(QStringLiteral("Check Now: the Corvane Service could not be reached: ") + reason);
    lblLastCheck->setVisible(true);
}

void StatusPage::ShowDnsEntries(const QStringList& lines) {
    lblDnsEntries->setText(lines.join(QLatin1Char('\n')));
    // Heading and entries follow the same condition, so the heading never stands over an empty
    // list.
    lblDnsHeading->setVisible(!lines.isEmpty());
    lblDnsEntries->setVisible(!lines.isEmpty());
}

void StatusPage::ShowAlertFailures(const QStringList& lines) {
    lblAlertFailures->setText(lines.join(QLatin1Char('\n')));
    // An empty list is how the caller reports that no failure is left, and it removes the label
    // from the layout.
    lblAlertFailures->setVisible(!lines.isEmpty());
}

void StatusPage::ShowReachability(const QString& line) {
    lblReachability->setText(line);
    lblReachability->setVisible(!line.isEmpty());
}

}  // namespace corvane
