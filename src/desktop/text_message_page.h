#pragma once
// The Text Message page: the phone number and its carrier, whose mail gateway turns an email
// into a text message.
#include <optional>
#include <string>
#include <vector>

#include "alerts/cellular_provider.h"
#include "desktop/settings_page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class TextMessagePage : public SettingsPage {
    Q_OBJECT
public:
    explicit TextMessagePage(QWidget* parent = nullptr);

    std::optional<PageRefusal> Validate(const SettingValues& all) const override;
    // The carriers in the service's order; none selected until the stored position says so.
    void SetProviders(const std::vector<TCellularProvider>& providers);
    // A ten-character number and a carrier.
    std::optional<PageRefusal> CheckForm() const;

signals:
    void sendTestRequested();

private:
    QLabel *Label5 = nullptr, *Label6 = nullptr, *lblPhoneNumber = nullptr, *lblCellularProvider = nullptr;
    QLabel* lblPhoneNumberProblem = nullptr;   // why a typed or pasted number was not taken
    QLineEdit* txtPhoneNumber = nullptr;
    QComboBox* cboCellularProviders = nullptr;
    QPushButton* btnSendTestMessage = nullptr;
};

}  // namespace corvane
