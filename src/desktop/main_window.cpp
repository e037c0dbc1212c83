// The main window's life: creation sequence, close and hide-to-tray rules, both Exit paths,
// page-show and key handling. Construction is in main_window_layout.cpp.
#include "desktop/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QTimer>
#include <iostream>

#include "core/environment.h"
#include "desktop/address_change_notifier.h"
#include "desktop/desktop_notification.h"
#include "desktop/dns_page.h"
#include "desktop/email_page.h"
#include "desktop/ftp_page.h"
#include "desktop/log_page.h"
#include "desktop/options_page.h"
#include "desktop/push_page.h"
#include "desktop/run_program_page.h"
#include "desktop/side_tab_bar.h"
#include "desktop/status_page.h"
#include "desktop/text_message_page.h"
#include "desktop/user_preferences.h"
#include "desktop/window_theme.h"

namespace corvane {

namespace {
const QString kNotSavedCaption = QStringLiteral("Settings Not Saved");
const QString kNotSavedText =
    QStringLiteral("The configuration has been modified, would you like to save your changes?");
}  // namespace

TFormMain::TFormMain(UserDialogs& dialogs, ControlClientOptions clientOptions, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), clientOptions_(clientOptions) {
    BuildWindow();
    desktopNotification_ = new DesktopNotification(
        [this](const QString& summary, const QString& body) {
            // Where the desktop has no notification service: the tray icon's message.
            if (TrayAvailable() && JvTrayIcon1->isVisible()) JvTrayIcon1->showMessage(summary, body);
        },
        this);
    addressNotifier_ = new AddressChangeNotifier(
        [this] { UpdateStatus(); },
        [this](const QString& summary, const QString& body) { desktopNotification_->Show(summary, body); },
        env::StatusPollInterval(), this);
    ConnectHandlers();
}

TFormMain::~TFormMain() { FinishClearLog(); }

void TFormMain::ConnectHandlers() {
    ConnectPages();
    connect(this, &TFormMain::statusReceived, addressNotifier_, &AddressChangeNotifier::StatusReceived);

    connect(btnApply, &QPushButton::clicked, this, &TFormMain::btnApplyClick);
    connect(btnOK, &QPushButton::clicked, this, &TFormMain::btnOKClick);
    connect(AdvGlowButton3, &QPushButton::clicked, this, &TFormMain::AdvGlowButton3Click);

    connect(Help2, &QAction::triggered, this, &TFormMain::Help2Click);
    connect(VisitWebSite1, &QAction::triggered, this, &TFormMain::VisitWebSite1Click);
    connect(About2, &QAction::triggered, this, &TFormMain::About2Click);
    connect(Exit2, &QAction::triggered, this, &TFormMain::Exit2Click);

    connect(PublicIPAddress1, &QAction::triggered, this, &TFormMain::PublicIPAddress1Click);
    connect(LocalIPAddress1, &QAction::triggered, this, &TFormMain::LocalIPAddress1Click);
    connect(CheckNow1, &QAction::triggered, this, &TFormMain::CheckNow1Click);
    connect(tabStatus, &StatusPage::checkNowClicked, this, &TFormMain::CheckNow1Click);
    connect(ShowCorvane1, &QAction::triggered, this, &TFormMain::ShowCorvane1Click);
    connect(Exit1, &QAction::triggered, this, &TFormMain::Exit1Click);
    connect(JvTrayIcon1, &QSystemTrayIcon::activated, this, &TFormMain::JvTrayIcon1Activated);
    connect(trayClickTimer_, &QTimer::timeout, this, &TFormMain::TrayClickElapsed);
    // Opening the menu refreshes the copy items too, where the tray gives no hover events.
    connect(TrayMenu, &QMenu::aboutToShow, this, &TFormMain::JvTrayIcon1MouseMove);
    JvTrayIcon1->installEventFilter(this);

    // Page OnShow: the page comes on screen by a tab switch or by showing the window.
    tabStatus->installEventFilter(this);
    tabLog->installEventFilter(this);
    connect(AdvOfficePager1, &QTabWidget::currentChanged, this, &TFormMain::CurrentPageChanged);
}

void TFormMain::ConnectPages() {
    for (SettingsPage* page : Pages()) connect(page, &SettingsPage::edited, this, &TFormMain::TextChange);
    connect(tabStatus, &StatusPage::emailAlertsSwitched, this, &TFormMain::SwitchEmailAlertsStateChanged);
    connect(tabStatus, &StatusPage::textAlertsSwitched, this, &TFormMain::SwitchTextAlertsStateChanged);
    connect(tabEmail, &EmailPage::sendTestRequested, this, &TFormMain::AdvGlowButton1Click);
    connect(tabTextMessage, &TextMessagePage::sendTestRequested, this, &TFormMain::btnSendTestMessageClick);
    connect(tabPush, &PushPage::sendTestRequested, this, &TFormMain::btnSendTestPushClick);
    tabPush->AttachTargets(dialogs_, clientOptions_);
    tabDNS->Attach(dialogs_, clientOptions_);
    connect(tabRunProgram, &RunProgramPage::selectProgramRequested, this, &TFormMain::btnSelectProgramClick);
    connect(tabRunProgram, &RunProgramPage::testProgramRequested, this, &TFormMain::btnTestProgramClick);
    connect(tabFTP, &FtpPage::uploadTestPageRequested, this, &TFormMain::btnUploadTestPageClick);
    connect(tabOptions, &OptionsPage::hideTrayIconClicked, this, &TFormMain::chkHideSysTrayIconClick);
    connect(tabOptions, &OptionsPage::notifyOnAddressChangeClicked, this, &TFormMain::chkNotifyAddressChangeClick);
    connect(tabLog, &LogPage::clearRequested, this, &TFormMain::btnClearLogClick);
    connect(tabLog, &LogPage::undoClearRequested, this, &TFormMain::UndoClearLog);
    connect(tabLog, &LogPage::printRequested, this, &TFormMain::btnPrintLogClick);
}

std::vector<SettingsPage*> TFormMain::Pages() const {
    return {tabStatus, tabEmail, tabTextMessage, tabPush, tabDNS, tabRunProgram, tabFTP, tabOptions, tabLog};
}

void TFormMain::ShowRefusal(const PageRefusal& refusal) {
    dialogs_.ShowMessage(refusal.message);
    for (QWidget* page = refusal.field; page != nullptr; page = page->parentWidget()) {
        if (AdvOfficePager1->indexOf(page) >= 0) {
            AdvOfficePager1->setCurrentWidget(page);
            break;
        }
    }
    if (refusal.field) refusal.field->setFocus();
}

void TFormMain::FormCreate() {
    Loading = true;
    setWindowTitle(QString::fromLatin1(AppName));
    tabStatus->SetHeading(ApplicationTitle() + QStringLiteral(" - Status"));
    SessionEnding = false;
    LoadCellularProviders();
    LoadSettings();
    if (waitingForService_) StartServiceWait();
    else FinishCreate();
    Loading = false;
}

void TFormMain::FinishCreate() {
    UpdateStatus();
    // The tray icon follows the stored option from the start, so a hidden icon stays hidden.
    if (!quitRequested_) ShowTrayIconAsChosen();
    UpdateTrayOptionState();
    if (!quitRequested_) {
        tabOptions->SetNotifyOnAddressChange(preferences::NotifyOnAddressChange());
        addressNotifier_->SetEnabled(tabOptions->NotifyOnAddressChange());
    }
}

void TFormMain::StartServiceWait() {
    serviceWaitEnd_ = std::chrono::steady_clock::now() + env::ServiceWait();
    std::cerr << "Corvane: waiting for the Corvane Service" << std::endl;
    JvTrayIcon1->setToolTip(QStringLiteral("Corvane - waiting for the Corvane Service"));
    JvTrayIcon1->setVisible(TrayAvailable());
    serviceRetry_ = new QTimer(this);
    connect(serviceRetry_, &QTimer::timeout, this, [this] {
        RetryService(std::chrono::steady_clock::now() >= serviceWaitEnd_);
    });
    serviceRetry_->start(2000);
}

void TFormMain::RetryService(bool last) {
    serviceWaitOver_ = last;
    waitingForService_ = false;
    Loading = true;
    LoadCellularProviders();
    LoadSettings();   // waits again, or on the last try tells the absence and asks to quit
    if (!waitingForService_) {
        serviceRetry_->stop();
        if (!quitRequested_) FinishCreate();
    }
    Loading = false;
    if (quitRequested_) emit terminateRequested();
}

void TFormMain::MarkModified() {
    if (!Loading) btnApply->setEnabled(true);
}

UserDialogs::Answer TFormMain::AskSaveChanges() {
    return dialogs_.AskYesNoCancel(kNotSavedCaption, kNotSavedText, UserDialogs::Icon::Question);
}

bool TFormMain::SettleEdits() {
    if (!btnApply->isEnabled()) return true;
    switch (AskSaveChanges()) {
        case UserDialogs::Answer::Yes: return SaveSettings();   // a failed save keeps the edits on screen
        case UserDialogs::Answer::No: DiscardEdits(); return true;
        case UserDialogs::Answer::Cancel: return false;
    }
    return false;
}

void TFormMain::HideToTray() {
    if (!TrayAvailable()) {
        showMinimized();   // no tray to come back from: the taskbar keeps the window
        return;
    }
    hide();
    hiddenIntoTray_ = true;
}

void TFormMain::SetTrayAvailability(TrayAvailability available) {
    trayAvailable_ = std::move(available);
    UpdateTrayOptionState();
}

void TFormMain::TrayAppeared() {
    ShowTrayIconAsChosen();
    UpdateTrayOptionState();
}

void TFormMain::ShowTrayIconAsChosen() {
    // Where no tray can hold it, the icon is not put up at all (Qt would only warn about it).
    JvTrayIcon1->setVisible(TrayAvailable() && !tabOptions->HideTrayIcon());
}

void TFormMain::UpdateTrayOptionState() {
    tabOptions->SetTrayAvailable(TrayAvailable());
}

void TFormMain::chkNotifyAddressChangeClick(bool on) {
    addressNotifier_->SetEnabled(on);
    try {
        preferences::SetNotifyOnAddressChange(on);
    } catch (const CorvaneError& error) {
        dialogs_.ShowError(QString::fromStdString(error.what()));
    }
}

void TFormMain::ShowFromTray() {
    // The user asks for the window while the service is awaited: one last try decides.
    if (waitingForService_) {
        RetryService(true);
        if (quitRequested_) return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    hiddenIntoTray_ = false;
}

void TFormMain::ShowCorvane1Click() { ShowFromTray(); }

void TFormMain::Exit1Click() { emit terminateRequested(); }

void TFormMain::Exit2Click() {
    if (SettleEdits()) emit terminateRequested();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (SessionEnding) {
        // The session ends: close without a question; closing the main window ends the program.
        event->accept();
        emit terminateRequested();
        return;
    }
    event->ignore();
    if (!SettleEdits()) return;   // stays shown with the edits
    if (isVisible() && !isMinimized()) HideToTray();
}

void TFormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The desktop switched between a light and a dark scheme while the program runs.
    if (event->type() == QEvent::ApplicationPaletteChange &&
        IsDarkPalette(QApplication::palette()) != darkTheme_)
        ApplyTheme();
    // Back in the window: what the service holds now, if another client changed it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FollowServiceSettings();
    const auto iconInTray = [this] { return JvTrayIcon1->isVisible() && TrayAvailable(); };
    if (event->type() == QEvent::WindowStateChange && isMinimized() && iconInTray()) {
        // Hide after the state change has been handled by the window system.
        QTimer::singleShot(0, this, [this, iconInTray] {
            if (isMinimized() && iconInTray()) HideToTray();
        });
    }
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    UpdateTrayOptionState();
    FollowServiceSettings();
}

void TFormMain::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // Hidden by the program (close, OK, Cancel, into the tray); the window system's own hiding
    // of a minimised window is not a close: the window and its Undo are still there.
    if (!event->spontaneous()) FinishClearLog();
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        AdvGlowButton3Click();   // as Cancel
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        // On a button Enter presses it; in a settings field it applies the edits, and never
        // sends a test message the user did not ask for.
        QWidget* focused = QApplication::focusWidget();
        if (qobject_cast<QPushButton*>(focused) || qobject_cast<QToolButton*>(focused)) {
            static_cast<QAbstractButton*>(focused)->click();
        } else if (btnApply->isEnabled()) {
            btnApply->click();
        }
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormMain::CurrentPageChanged() {
    const auto* page = qobject_cast<SettingsPage*>(AdvOfficePager1->currentWidget());
    if (page && page->UsesNamedSettings() && !namedLoaded_) LoadNamedSettings();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (watched == tabStatus) tabStatusShow();
        else if (watched == tabLog) tabLogShow();
    } else if (watched == JvTrayIcon1 && event->type() == QEvent::ToolTip) {
        // The pointer rests on the tray icon (XEmbed trays): refresh before the tooltip shows.
        JvTrayIcon1MouseMove();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace corvane
