#pragma once
// The Options page: the tray icon's setting (the service's) and the desktop notification (the
// user's own choice, kept in the user's settings).
#include "desktop/settings_page.h"

class QCheckBox;
class QLabel;

namespace corvane {

class OptionsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit OptionsPage(QWidget* parent = nullptr);

    bool HideTrayIcon() const;
    // Without a tray there is no icon to hide: the option is off and a line says why.
    void SetTrayAvailable(bool available);
    bool NotifyOnAddressChange() const;
    void SetNotifyOnAddressChange(bool on);   // not an edit

signals:
    void hideTrayIconClicked();
    void notifyOnAddressChangeClicked(bool on);

private:
    QLabel *Label11 = nullptr, *Label12 = nullptr;
    QCheckBox* chkHideSysTrayIcon = nullptr;
    QLabel* lblNoSystemTray = nullptr;
    QCheckBox* chkNotifyAddressChange = nullptr;
};

}  // namespace corvane
