#pragma once
// The Email page: where the alerts go and the mail server that sends them.
#include <optional>
#include <string>

#include "alerts/alert_messages.h"
#include "desktop/settings_page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class UserDialogs;

class EmailPage : public SettingsPage {
    Q_OBJECT
public:
    EmailPage(UserDialogs& dialogs, QWidget* parent = nullptr);

    void Load(const SettingValues& values) override;   // the login fields follow the box
    // Email and text alerts both go out by mail: either needs the address, server and port.
    std::optional<PageRefusal> Validate(const SettingValues& all) const override;

    // The address, server and port a message needs, first blank one first.
    std::optional<PageRefusal> CheckTestForm() const;
    // The recipients as a message cleaned them, in their box (a real change is an edit).
    void ShowRecipients(const std::string& cleaned);
    QWidget* RecipientField() const;

signals:
    void sendTestRequested();

private:
    void SetAuthState();
    void UseSSLClicked();

    UserDialogs& dialogs_;
    QLabel *Label4 = nullptr, *Label3 = nullptr, *lblEmail = nullptr, *lblSMTP = nullptr, *lblSMTPPort = nullptr,
           *lblUsername = nullptr, *lblPassword = nullptr;
    QLineEdit *txtEmail = nullptr, *txtSMTP = nullptr, *txtSMTPPort = nullptr, *txtSMTPUsername = nullptr,
              *txtSMTPPassword = nullptr;
    QCheckBox *chkUseSSL = nullptr, *chkAuth = nullptr;
    QPushButton *AdvGlowButton1 = nullptr, *AdvGlowButton2 = nullptr;
};

}  // namespace corvane
