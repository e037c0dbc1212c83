// Status display and tray icon: UpdateStatus and its callers, the tray tooltip and menu, the
// copy items and the tray's mouse rules.
//
// Hover refresh: QSystemTrayIcon has no mouse-move signal. On XEmbed trays (X11) Qt forwards the
// icon's ToolTip event to the QSystemTrayIcon object, so an event filter refreshes the status
// each time the pointer rests on the icon, before the tooltip is shown. Where the tray gives no
// such event (StatusNotifier trays over D-Bus), the status is refreshed when the tray menu opens
// and on every click.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <map>
#include <string>

#include "core/reachability.h"
#include "desktop/main_window.h"
#include "protocol/dns_entry_fields.h"
#include "protocol/dns_entry_list.h"
#include "desktop/qt_text.h"
#include "desktop/email_page.h"
#include "desktop/status_page.h"
#include "desktop/text_message_page.h"
#include "desktop/tray_hint.h"

namespace corvane {

namespace {

struct LastSend {
    bool sent = true;
    std::string reason;
};

// The GetAlertResults reply by channel: "Channel=<name>" starts each.
std::map<std::string, LastSend> LastSends(const NamedValues& reply) {
    std::map<std::string, LastSend> last;
    LastSend* current = nullptr;
    for (const auto& [name, value] : reply) {
        if (name == "Channel") {
            current = &last[value];
        } else if (current && name == "Sent") {
            current->sent = value != "0";
        } else if (current && name == "Reason") {
            current->reason = value;
        }
    }
    return last;
}

// A check waits for the lookup pages and the alerts.
constexpr std::chrono::minutes kCheckNowTime{5};
constexpr const char* kNoCheckNowText =
    "The Corvane Service does not support Check Now: it is older than this program. Update it to check now.";

}  // namespace

void TFormMain::UpdateStatus() {
    if (waitingForService_) return;   // the tray icon keeps saying so
    bool current = true;
    try {
        ControlClient client(clientOptions_);
        const StringList list = client.UpdateStatus();
        // Each field is stored as soon as it is read; a short answer keeps the ones before it.
        ComputerName = ListAt(list, 1);
        PublicIP = ListAt(list, 2);
        LocalIP = ListAt(list, 3);
    } catch (const ControlError&) {
        // Old addresses shown as if current would mislead: the status is unknown until the
        // service answers again.
        current = false;
        ComputerName.clear();
        PublicIP.clear();
        LocalIP.clear();
    } catch (const CorvaneError&) {
        return;   // a short answer: the screen keeps its previous texts
    }
    PublicIPv6.clear();
    Checks.reset();
    if (current) {
        try {
            PublicIPv6 = ControlClient(clientOptions_).GetPublicIPv6();
        } catch (const CorvaneError&) {
            // an older service, or none watched: no IPv6 line
        }
        try {
            Checks = ControlClient(clientOptions_).GetLastCheck();
        } catch (const CorvaneError&) {
            // an older service: no line of the last check
        }
    }
    ShowStatus(current);
}

void TFormMain::CheckNow1Click() {
    ControlClientOptions options = clientOptions_;
    options.timeout = kCheckNowTime;
    std::optional<CheckStatus> answer;
    try {
        answer = ControlClient(options).CheckNow();
    } catch (const ControlClosedError&) {
        dialogs_.ShowMessage(QString::fromLatin1(kNoCheckNowText));
        return;
    } catch (const CorvaneError& e) {
        UpdateStatus();  // the page no longer shows what it had from a service that went away
        tabStatus->ShowCheckNowFailure(ToQString(e.what()));
        dialogs_.ShowMessage(QStringLiteral("The check could not be run: ") + ToQString(e.what()));
        return;
    }
    UpdateStatus();
    ShowDnsResults();   // a check may have updated them, and sent alerts
    ShowAlertResults();
    // From the tray, with the window hidden, the result shows as a notification.
    if (answer && answer->last && !isVisible() && TrayAvailable() && JvTrayIcon1->isVisible())
        JvTrayIcon1->showMessage(QStringLiteral("Corvane"), ToQString(LastCheckLine(*answer->last, std::time(nullptr))));
}

void TFormMain::ShowStatus(bool current) {
    const QString unknown = QString::fromLatin1(kServiceNotReachable);
    tabStatus->ShowAddresses(current, ComputerName, PublicIP, LocalIP, PublicIPv6);
    PublicIPAddress1->setText(QStringLiteral("(Copy) Public IP: ") + ToQString(PublicIP));
    LocalIPAddress1->setText(QStringLiteral("(Copy) Local IP: ") + ToQString(LocalIP));
    PublicIPAddress1->setEnabled(current);
    LocalIPAddress1->setEnabled(current);

    const QStringList heading = {QStringLiteral("Corvane"), QStringLiteral("==============")};
    if (current) {
        // Long values are shortened within the tray's limit, so the local address is never lost.
        trayHint_ = FitTrayHint(heading, {{QStringLiteral("Computer Name: "), ToQString(ComputerName)},
                                          {QStringLiteral("Public IP Address: "), ToQString(PublicIP)},
                                          {QStringLiteral("Local IP Address: "), ToQString(LocalIP)}});
    } else {
        trayHint_ = FitTrayHint(heading + QStringList{unknown}, {});
    }
    // The IPv6 line follows the five lines and their limit: within it, it would shorten the
    // other values further.
    if (!PublicIPv6.empty()) trayHint_ += QStringLiteral("\r\nPublic IPv6 Address: ") + ToQString(PublicIPv6);
    // So does the last check's line, from a service that reports it.
    if (current && Checks && Checks->last)
        trayHint_ += QStringLiteral("\r\n") + ToQString(LastCheckLine(*Checks->last, std::time(nullptr)));
    if (const auto verdict = current && Checks ? ReachabilityFromWord(Checks->reachability) : std::nullopt)
        trayHint_ += QStringLiteral("\r\n") + ToQString(ReachabilityText(*verdict));
    tabStatus->ShowChecks(current ? Checks : std::nullopt);
    // Qt tooltips break lines at LF.
    QString tooltip = trayHint_;
    tooltip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    JvTrayIcon1->setToolTip(tooltip);
    if (current) emit statusReceived(ToQString(PublicIP));
}

void TFormMain::tabStatusShow() {
    UpdateStatus();
    ShowDnsResults();
    ShowAlertResults();
}

void TFormMain::ShowAlertResults() {
    struct Channel {
        std::string_view name;
        const char* label;
        SettingsPage* page;   // its own page, which says it too; none for the Status tab alone
    };
    const Channel channels[] = {{"email", "Email alerts", tabEmail},
                                {"sms", "Text alerts", tabTextMessage},
                                {"webhook", "Push alerts", nullptr}};
    NamedValues reply;
    try {
        reply = ControlClient(clientOptions_).GetAlertResults();
    } catch (const CorvaneError&) {
        // An older service, or none: nothing to tell.
    }
    const std::map<std::string, LastSend> last = LastSends(reply);
    QStringList lines;
    for (const Channel& channel : channels) {
        QString line;
        const auto it = last.find(std::string(channel.name));
        if (it != last.end() && !it->second.sent)
            line = QString::fromLatin1(channel.label) + QStringLiteral(": the last one failed: ") + ToQString(it->second.reason);
        if (channel.page) channel.page->ShowLastFailure(line);
        if (!line.isEmpty()) lines << line;
    }
    tabStatus->ShowAlertFailures(lines);
}

void TFormMain::ShowDnsResults() {
    QStringList lines;
    try {
        // Asked only when the page is shown, not at every hover over the tray icon.
        for (const dns::ListedEntry& entry : dns::SplitDnsEntries(ControlClient(clientOptions_).GetDnsEntries())) {
            const std::string result = entry.Result();
            lines << ToQString(entry.Get(dns::value::kHostname)) + QStringLiteral(": ") +
                         (result.empty() ? QStringLiteral("not updated yet") : ToQString(result));
        }
    } catch (const CorvaneError&) {
        // An older service, or none: no lines.
    }
    tabStatus->ShowDnsEntries(lines);
}

void TFormMain::JvTrayIcon1Click() { UpdateStatus(); }

void TFormMain::JvTrayIcon1MouseMove() { UpdateStatus(); }

void TFormMain::PublicIPAddress1Click() { QGuiApplication::clipboard()->setText(ToQString(PublicIP)); }

void TFormMain::LocalIPAddress1Click() { QGuiApplication::clipboard()->setText(ToQString(LocalIP)); }

void TFormMain::JvTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            // The pending single click is dropped; the default item runs.
            trayClickTimer_->stop();
            pendingTrayClick_ = QSystemTrayIcon::Unknown;
            ShowCorvane1Click();
            break;
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::MiddleClick:
            // A single click counts once the double-click time has passed without a second one.
            pendingTrayClick_ = reason;
            trayClickTimer_->start(QApplication::doubleClickInterval());
            break;
        case QSystemTrayIcon::Unknown:
            break;
    }
}

void TFormMain::TrayClickElapsed() {
    const QSystemTrayIcon::ActivationReason reason = pendingTrayClick_;
    pendingTrayClick_ = QSystemTrayIcon::Unknown;
    JvTrayIcon1Click();
    // Only the left button restores, and only a window that was hidden into the tray.
    if (reason == QSystemTrayIcon::Trigger && hiddenIntoTray_) ShowFromTray();
}

}  // namespace corvane
