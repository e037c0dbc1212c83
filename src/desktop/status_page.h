#pragma once
// The Status page: the computer's name and addresses as the service last told them, and the
// switches of the alerts.
#include <optional>
#include <string>

#include "core/check_report.h"
#include "desktop/settings_page.h"

class QLabel;
class QPushButton;

namespace corvane {

class OnOffSwitch;

class StatusPage : public SettingsPage {
    Q_OBJECT
public:
    explicit StatusPage(QWidget* parent = nullptr);

    void SetHeading(const QString& text);
    // The service's answer; without one (`current` false) the name line says the service is not
    // reachable. An empty IPv6 address hides its line.
    void ShowAddresses(bool current, const std::string& computerName, const std::string& publicIP,
                       const std::string& localIP, const std::string& publicIPv6);
    // The last check and the next one due; nothing (an older service) hides the line.
    void ShowChecks(const std::optional<CheckStatus>& checks);
    // Check Now could not reach the service: said in the place of the check's lines.
    void ShowCheckNowFailure(const QString& reason);
    // One line per DNS entry, its host name and what its last update did; none hides the lines.
    void ShowDnsEntries(const QStringList& lines);
    // "Text alerts: the last one failed: <reason>", one line per channel whose last send failed.
    void ShowAlertFailures(const QStringList& lines);
    // The router's verdict on reaching this computer from outside; empty hides the line.
    void ShowReachability(const QString& line);

signals:
    // The user switched an alert on or off.
    void emailAlertsSwitched(bool on);
    void textAlertsSwitched(bool on);
    // The user asked for a check now.
    void checkNowClicked();

private:
    QLabel *Label15 = nullptr, *Label16 = nullptr, *lblComputerName = nullptr, *lblPublicIP = nullptr,
           *lblLocalIP = nullptr, *lblPublicIPv6 = nullptr, *Label1 = nullptr, *Label2 = nullptr,
           *Label21 = nullptr, *Label22 = nullptr, *lblLastCheck = nullptr, *lblReachability = nullptr,
           *lblDnsHeading = nullptr, *lblDnsEntries = nullptr, *lblAlertFailures = nullptr;
    QPushButton* btnCheckNow = nullptr;
    OnOffSwitch *SwitchEmailAlerts = nullptr, *SwitchTextAlerts = nullptr, *SwitchRunProgram = nullptr,
                *SwitchFTP = nullptr;
};

}  // namespace corvane
