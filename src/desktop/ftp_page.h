#pragma once
// The FTP page (hidden as delivered): a web page with the addresses uploaded at each change.
#include <string>

#include "desktop/settings_page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class FtpPage : public SettingsPage {
    Q_OBJECT
public:
    explicit FtpPage(QWidget* parent = nullptr);

    std::string Host() const;
    std::string Username() const;
    std::string Password() const;

signals:
    void uploadTestPageRequested();

private:
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr,
           *Label23 = nullptr, *Label24 = nullptr;
    QLineEdit *txtFTPHost = nullptr, *txtFTPUsername = nullptr, *txtFTPPassword = nullptr, *Edit1 = nullptr,
              *Edit2 = nullptr;
    QPushButton* btnUploadTestPage = nullptr;
};

}  // namespace corvane
