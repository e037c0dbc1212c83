#pragma once
// TFormMain: the settings editor, status display and tray icon of the desktop program. It hosts
// the pages (each a SettingsPage owning its controls) and keeps the window's own controls: the
// page list, OK/Cancel/Apply, help and the tray. Controls carry their well-known names as
// object names, which tests and screenshots find them by.
// main_window.cpp holds the window's life, main_window_settings.cpp loading and saving,
// main_window_status.cpp the status and tray, main_window_tools.cpp the tools: test messages,
// history log, run program, FTP, help menu.
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alerts/alert_messages.h"
#include "alerts/cellular_provider.h"
#include "alerts/mail_channels.h"
#include "core/check_report.h"
#include "core/settings_table.h"
#include "protocol/control_client.h"
#include "desktop/error_dialog.h"
#include "desktop/setting_bindings.h"
#include "desktop/system_tray.h"
#include "desktop/user_dialogs.h"
#include "protocol/control_client.h"

class QAction;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace corvane {

class AddressChangeNotifier;
class DesktopNotification;
class DnsPage;
class EmailPage;
class FtpPage;
class LogPage;
class OptionsPage;
class PushPage;
class RunProgramPage;
class SettingsPage;
class SideTabWidget;
class StatusPage;
class TFormError;
class TextMessagePage;
struct PageRefusal;

// True while the main window is being created: edits made by code then mark nothing modified.
inline bool Loading = false;

inline const char* const AppName = "Corvane";
// Shown in place of the status while the service does not answer.
inline const char* const kServiceNotReachable = "Corvane Service not reachable";

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    TFormMain(UserDialogs& dialogs, ControlClientOptions clientOptions, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Runs the creation sequence (caption, headings, providers, settings, status).
    void FormCreate();
    void SetFormError(TFormError* formError) { FormError = formError; }
    // Started at login ("systray"): a user the service does not serve gets only the line on
    // stderr, no dialog.
    void SetQuietStart(bool quiet) { quietStart_ = quiet; }
    // True once the service could not be reached at creation; the program then quits.
    bool QuitRequested() const { return quitRequested_; }
    // A quiet start before the service is up (an ordinary race at login): the window waits for
    // it, asking every two seconds for up to env::ServiceWait() with the tray icon saying so,
    // then finishes its creation; only then is the service's absence told.
    bool WaitingForService() const { return waitingForService_; }

    // Own fields.
    bool SessionEnding = false;
    std::string ComputerName;
    std::string PublicIP;
    std::string LocalIP;
    // The public IPv6 address when the service watches it; empty otherwise, and with a service
    // that does not know the command.
    std::string PublicIPv6;
    // The service's last check and the next one due; nothing from a service without them.
    std::optional<CheckStatus> Checks;
    std::vector<TCellularProvider> CellularProviders;

    // Operations (each opens and closes its own connection).
    void LoadCellularProviders();
    void LoadSettings();
    // False when the service did not take them: the user is told, Apply stays enabled.
    bool SaveSettings();
    // The settings carried by name are fetched when a page that shows them is first shown, so
    // the window's creation sends the same three commands as ever, and saved with the others once
    // fetched. An older service does not know them: its pages then say so and saving leaves
    // them out.
    void LoadNamedSettings();
    // False when the service refused them (the user is told, Apply stays enabled).
    bool SaveNamedSettings(const SettingValues& values);
    bool NamedSettingsSupported() const { return namedSupported_; }
    void UpdateStatus();
    bool ValidateTestEmailForm();
    bool ValidateTextMessageForm();
    void ReadLogFile();
    // Into the tray; where no tray is available, minimised to the taskbar instead, so the window
    // can always be found again.
    void HideToTray();
    void ShowFromTray();   // visible, brought to the front, state normal
    // Shows the Run Program and FTP tabs, hidden as delivered (Corvane --show-hidden-tabs).
    void ShowHiddenTabs();
    // The desktop session is ending: the next close request closes without asking.
    void SessionEndRequested() { SessionEnding = true; }
    // The tray icon's hint as built by UpdateStatus (five lines joined by CR LF, at most 127
    // characters with long values shortened, then a sixth with the IPv6 address when there is
    // one); the tooltip shows it with plain line feeds.
    QString TrayHint() const { return trayHint_; }
    // True once the window was hidden into the tray (close, OK, Cancel, minimise) and not shown since.
    bool HiddenIntoTray() const { return hiddenIntoTray_; }
    // Where the answer to "is there a system tray?" comes from (the desktop's, unless replaced).
    void SetTrayAvailability(TrayAvailability available);
    bool TrayAvailable() const { return trayAvailable_(); }
    // A tray host appeared after the start: the icon goes into it and the option is offered.
    void TrayAppeared();
    AddressChangeNotifier* AddressNotifier() const { return addressNotifier_; }

public slots:
    // Settings, status, tray, close and quit (main_window.cpp).
    void TextChange();
    void SwitchEmailAlertsStateChanged(bool on);
    void SwitchTextAlertsStateChanged(bool on);
    void chkHideSysTrayIconClick();
    void chkNotifyAddressChangeClick(bool on);
    void btnApplyClick();
    void btnOKClick();
    void AdvGlowButton3Click();
    void tabStatusShow();
    void JvTrayIcon1Click();
    void JvTrayIcon1MouseMove();
    void PublicIPAddress1Click();
    void LocalIPAddress1Click();
    // Check Now (Status page and tray menu): a check at once; blocks until it has ended.
    void CheckNow1Click();
    void ShowCorvane1Click();
    void Exit1Click();
    void Exit2Click();
    // A tray icon activation; single clicks wait out the double-click time first.
    void JvTrayIcon1Activated(QSystemTrayIcon::ActivationReason reason);

    // Tools (main_window_tools.cpp).
    void AdvGlowButton1Click();        // Send Test Email
    void btnSendTestMessageClick();
    void tabLogShow();
    void btnClearLogClick();
    void UndoClearLog();
    // The cleared history goes for good: when the window closes (hides) or the program ends.
    void FinishClearLog();
    void btnPrintLogClick();
    void btnSelectProgramClick();
    void btnTestProgramClick();
    void btnUploadTestPageClick();
    void FTPStatus(const QString& statusText);
    void About2Click();
    void Help2Click();
    void VisitWebSite1Click();

    void btnSendTestPushClick();

signals:
    // Application terminate: both Exit items and a close while the session ends.
    void terminateRequested();
    // A status answer arrived (UpdateStatus succeeded), with its public address.
    void statusReceived(const QString& publicIP);

protected:
    void closeEvent(QCloseEvent* event) override;   // FormCloseQuery
    void changeEvent(QEvent* event) override;       // minimise hides into the tray
    void showEvent(QShowEvent* event) override;     // the tray option follows the tray's presence
    void hideEvent(QHideEvent* event) override;     // a cleared history goes for good
    void keyPressEvent(QKeyEvent* event) override;  // Escape as Cancel, Enter as Apply
    bool eventFilter(QObject* watched, QEvent* event) override;  // page shows, tray hover

private:
    // Window construction (main_window_layout.cpp).
    void BuildWindow();
    QWidget* BuildBottomPanel();
    void BuildHelpMenu();
    void BuildTray();
    void ConnectHandlers();
    void ApplyTheme();   // light or dark colours after the desktop's palette

    // Settings the service changed meanwhile (main_window_freshness.cpp).
    struct ServiceSettingsNow {
        TServiceSettings record;
        SettingValues named;    // only once the named settings were loaded
        SettingValues values;   // the record's and the named ones
    };
    std::optional<ServiceSettingsNow> ReadServiceSettings();   // nullopt: not reachable
    SettingValues LoadedValues() const;
    // Shows the service's changes where the user did not edit, takes them as the new base, and
    // answers the edits standing over a change of the service.
    std::vector<std::string> TakeServiceChanges(const ServiceSettingsNow& now);
    void FollowServiceSettings();   // the window is shown or activated
    // Before a save: asks about edits over the service's changes; false when the user keeps the
    // service's values (nothing is saved then).
    bool SettleServiceChanges();
    bool SaveShownSettings();   // SaveSettings' work

    void MarkModified();                 // enables Apply unless Loading
    UserDialogs::Answer AskSaveChanges();   // the "Settings Not Saved" question
    // Before the window goes away: asks about unsaved edits and saves or discards them. False
    // when the window must stay (Cancel, or a failed save).
    bool SettleEdits();
    // The pages show the settings as last loaded or saved again; Apply goes off.
    void DiscardEdits();
    // The first value that would fail later, asked of every page.
    std::optional<PageRefusal> FirstRefusal(const SettingValues& values) const;
    void TrayClickElapsed();
    void FinishCreate();           // the creation steps after the settings are in
    void StartServiceWait();
    void RetryService(bool last);  // the last try tells the absence and quits
    void ShowStatus(bool current);       // labels, copy items and tooltip; else "not reachable"
    void ShowDnsResults();               // the Status page's line per DNS entry
    void ShowAlertResults();             // a channel whose last send failed, on its page and there
    void CurrentPageChanged();
    void UpdateTrayOptionState();
    void ShowTrayIconAsChosen();   // unless the user hid it, and only where a tray is
    // The test messages (main_window_tools.cpp), sent through the alert channels with the
    // values as shown.
    ChannelMessage ShownTestMessage(const std::string& computerName) const;
    MailChannelHooks RecipientsShownCleaned();
    void ShowTestResult(const ChannelResult& result, const char* sent, FailedSend what);
    void SendShownTest(std::string_view kindName);
    void Open(const QUrl& url);  // the desktop's opener, or a message with the address

    // The pages, in the order of the page list.
    std::vector<SettingsPage*> Pages() const;
    // Shows the refusal on its page, with the field to correct focused.
    void ShowRefusal(const PageRefusal& refusal);
    void ConnectPages();
    void LoadPages(const SettingValues& values);   // not an edit
    SettingValues EditedValues() const;             // every page's values as shown

    UserDialogs& dialogs_;
    // The page list and the pages (each owns its controls).
    SideTabWidget* AdvOfficePager1 = nullptr;
    StatusPage* tabStatus = nullptr;
    EmailPage* tabEmail = nullptr;
    TextMessagePage* tabTextMessage = nullptr;
    PushPage* tabPush = nullptr;
    DnsPage* tabDNS = nullptr;
    RunProgramPage* tabRunProgram = nullptr;
    FtpPage* tabFTP = nullptr;
    OptionsPage* tabOptions = nullptr;
    LogPage* tabLog = nullptr;
    // The window's own controls: the bottom panel, help and tray.
    QWidget* Panel1 = nullptr;
    QPushButton *btnOK = nullptr, *AdvGlowButton3 = nullptr, *btnApply = nullptr;
    QToolButton* AdvGlowButton4 = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction *Help2 = nullptr, *VisitWebSite1 = nullptr, *About2 = nullptr, *Exit2 = nullptr;
    QSystemTrayIcon* JvTrayIcon1 = nullptr;
    QMenu* TrayMenu = nullptr;
    QAction *PublicIPAddress1 = nullptr, *LocalIPAddress1 = nullptr, *CheckNow1 = nullptr, *ShowCorvane1 = nullptr,
            *Exit1 = nullptr;
    // The settings as last loaded from or saved to the service: the base of what is saved, and
    // what the pages show again when edits are discarded.
    TServiceSettings loadedSettings_;
    SettingValues loadedNamed_;
    ControlClientOptions clientOptions_;
    TFormError* FormError = nullptr;
    bool quitRequested_ = false;
    bool quietStart_ = false;
    bool waitingForService_ = false;
    bool serviceWaitOver_ = false;
    QTimer* serviceRetry_ = nullptr;
    std::chrono::steady_clock::time_point serviceWaitEnd_;
    bool namedLoaded_ = false;
    bool clearPending_ = false;                   // Clear Log clicked, Undo still possible
    bool settingsExchange_ = false;               // a load, save or refresh is under way
    std::vector<std::string> editsOverChanges_;   // edits that stand over a change of the service
    bool namedSupported_ = false;
    bool hiddenIntoTray_ = false;
    QString trayHint_;
    QTimer* trayClickTimer_ = nullptr;
    QSystemTrayIcon::ActivationReason pendingTrayClick_ = QSystemTrayIcon::Unknown;
    TrayAvailability trayAvailable_ = SystemTrayAvailable;
    bool darkTheme_ = false;
    DesktopNotification* desktopNotification_ = nullptr;
    AddressChangeNotifier* addressNotifier_ = nullptr;
};

}  // namespace corvane
