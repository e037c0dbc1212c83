/*
 * Builds the page with two check boxes that are stored in different places. The tray option is
 * bound to a named setting through the base page's bindings_, while the notification option is
 * only read and set through its accessors and reported by a signal.
 */
#include "desktop/options_page.h"

#include <QCheckBox>

#include "desktop/page_widgets.h"

namespace corvane {

OptionsPage::OptionsPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabOptions", Label11, "Label11", QStringLiteral("General Options"));
    Label12 = MakeDescription("Label12", QString(), this);
    Label12->setVisible(false);   // empty text: no gap in the layout
    body->addWidget(Label12);
    chkHideSysTrayIcon =
        Named(new QCheckBox(QStringLiteral(" Hide program system tray icon."), this), "chkHideSysTrayIcon");
    body->addWidget(chkHideSysTrayIcon);
    lblNoSystemTray = MakeDescription(
        "lblNoSystemTray",
        QStringLiteral("This desktop has no system tray, so there is no icon to hide: closing or minimising "
                       "the window keeps Corvane on the taskbar."),
        this);
    lblNoSystemTray->setVisible(false);
    body->addWidget(lblNoSystemTray);
    chkNotifyAddressChange = Named(
        new QCheckBox(QStringLiteral("Show a desktop notification when the address changes"), this),
        "chkNotifyAddressChange");
    chkNotifyAddressChange->setToolTip(
        QStringLiteral("While Corvane runs, it asks the service for the status once a minute and tells you "
                       "when the public address is new. This choice is yours alone: it is kept in your "
                       "own settings, not in the service's."));
    body->addWidget(chkNotifyAddressChange);
    body->addStretch(1);

    // Only the tray box is bound. Binding chkNotifyAddressChange as well would mix the user's own
    // choice into the bound settings.
    bindings_.Bind(chkHideSysTrayIcon, "HideSysTrayIcon");
    ReportEdits();
    // clicked fires for the user's action but not for setChecked, so SetNotifyOnAddressChange does
    // not come back as a signal.
    connect(chkHideSysTrayIcon, &QCheckBox::clicked, this, &OptionsPage::hideTrayIconClicked);
    connect(chkNotifyAddressChange, &QCheckBox::clicked, this, &OptionsPage::notifyOnAddressChangeClicked);
}

bool OptionsPage::HideTrayIcon() const { return chkHideSysTrayIcon->isChecked(); }

// Disables the box but leaves its check mark alone, so HideTrayIcon still returns the stored
// choice on a desktop without a tray.
void OptionsPage::SetTrayAvailable(bool available) {
    chkHideSysTrayIcon->setEnabled(available);
    lblNoSystemTray->setVisible(!available);
}

bool OptionsPage::NotifyOnAddressChange() const { return chkNotifyAddressChange->isChecked(); }

void OptionsPage::SetNotifyOnAddressChange(bool on) { chkNotifyAddressChange->setChecked(on); }

}  // namespace corvane
