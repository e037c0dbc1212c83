// The main window's life: creation sequence, close and hide-to-tray rules, both Exit paths,
// page-show and key handling. Construction is in main_window_layout.cpp.
#include "desktop/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "common/environment.h"
#include "desktop/address_change_notifier.h"
#include "desktop/desktop_notification.h"
#include "desktop/on_off_switch.h"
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

TFormMain::~TFormMain() = default;

void TFormMain::ConnectHandlers() {
    for (QLineEdit* edit : {txtEmail, txtSMTP, txtSMTPPort, txtSMTPUsername, txtSMTPPassword, txtPhoneNumber,
                            txtProgram, txtFTPHost, txtFTPUsername, txtFTPPassword, Edit1, Edit2, txtWebhookURL,
                            txtWebhookContentType})
        connect(edit, &QLineEdit::textChanged, this, &TFormMain::TextChange);
    // Only the user's choice counts as a change of the drop-down list.
    connect(cboCellularProviders, &QComboBox::activated, this, &TFormMain::TextChange);
    connect(SwitchEmailAlerts, &OnOffSwitch::stateChanged, this, &TFormMain::SwitchEmailAlertsStateChanged);
    connect(SwitchTextAlerts, &OnOffSwitch::stateChanged, this, &TFormMain::SwitchTextAlertsStateChanged);
    // clicked, not toggled: check boxes set from code run no handler.
    connect(chkAuth, &QCheckBox::clicked, this, &TFormMain::chkAuthClick);
    connect(chkUseSSL, &QCheckBox::clicked, this, &TFormMain::chkUseSSLClick);
    connect(chkHideSysTrayIcon, &QCheckBox::clicked, this, &TFormMain::chkHideSysTrayIconClick);
    connect(chkNotifyAddressChange, &QCheckBox::clicked, this, &TFormMain::chkNotifyAddressChangeClick);
    connect(this, &TFormMain::statusReceived, addressNotifier_, &AddressChangeNotifier::StatusReceived);

    connect(btnApply, &QPushButton::clicked, this, &TFormMain::btnApplyClick);
    connect(btnOK, &QPushButton::clicked, this, &TFormMain::btnOKClick);
    connect(AdvGlowButton3, &QPushButton::clicked, this, &TFormMain::AdvGlowButton3Click);

    connect(AdvGlowButton1, &QPushButton::clicked, this, &TFormMain::AdvGlowButton1Click);
    connect(btnSendTestMessage, &QPushButton::clicked, this, &TFormMain::btnSendTestMessageClick);
    connect(btnSendTestPush, &QPushButton::clicked, this, &TFormMain::btnSendTestPushClick);
    connect(cboPushPreset, &QComboBox::activated, this, &TFormMain::cboPushPresetActivated);
    connect(SwitchPushAlerts, &OnOffSwitch::stateChanged, this, &TFormMain::TextChange);
    connect(cboWebhookMethod, &QComboBox::activated, this, &TFormMain::TextChange);
    for (QPlainTextEdit* edit : {txtWebhookHeaders, txtWebhookBody})
        connect(edit, &QPlainTextEdit::textChanged, this, &TFormMain::TextChange);
    connect(btnClearLog, &QPushButton::clicked, this, &TFormMain::btnClearLogClick);
    connect(btnPrintLog, &QPushButton::clicked, this, &TFormMain::btnPrintLogClick);
    connect(btnSelectProgram, &QPushButton::clicked, this, &TFormMain::btnSelectProgramClick);
    connect(btnTestProgram, &QPushButton::clicked, this, &TFormMain::btnTestProgramClick);
    connect(btnUploadTestPage, &QPushButton::clicked, this, &TFormMain::btnUploadTestPageClick);

    connect(Help2, &QAction::triggered, this, &TFormMain::Help2Click);
    connect(VisitWebSite1, &QAction::triggered, this, &TFormMain::VisitWebSite1Click);
    connect(About2, &QAction::triggered, this, &TFormMain::About2Click);
    connect(Exit2, &QAction::triggered, this, &TFormMain::Exit2Click);

    connect(PublicIPAddress1, &QAction::triggered, this, &TFormMain::PublicIPAddress1Click);
    connect(LocalIPAddress1, &QAction::triggered, this, &TFormMain::LocalIPAddress1Click);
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

void TFormMain::FormCreate() {
    Loading = true;
    setWindowTitle(QString::fromLatin1(AppName));
    Label15->setText(ApplicationTitle() + QStringLiteral(" - Status"));
    Label3->setText(QStringLiteral("When your ip address changes, ") + QString::fromLatin1(AppName) +
                    QStringLiteral(" can send email alerts."));
    SessionEnding = false;
    LoadCellularProviders();
    LoadSettings();
    UpdateStatus();
    SetAuthState();
    // The tray icon follows the stored option from the start, so a hidden icon stays hidden.
    if (!quitRequested_) ShowTrayIconAsChosen();
    UpdateTrayOptionState();
    if (!quitRequested_) {
        chkNotifyAddressChange->setChecked(preferences::NotifyOnAddressChange());
        addressNotifier_->SetEnabled(chkNotifyAddressChange->isChecked());
    }
    Loading = false;
}

void TFormMain::MarkModified() {
    if (!Loading) btnApply->setEnabled(true);
}

bool TFormMain::AskSaveChanges() {
    return dialogs_.AskYesNo(kNotSavedCaption, kNotSavedText, UserDialogs::Icon::Question);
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
    JvTrayIcon1->setVisible(TrayAvailable() && !chkHideSysTrayIcon->isChecked());
}

void TFormMain::UpdateTrayOptionState() {
    const bool available = TrayAvailable();
    chkHideSysTrayIcon->setEnabled(available);
    lblNoSystemTray->setVisible(!available);
}

void TFormMain::chkNotifyAddressChangeClick() {
    const bool on = chkNotifyAddressChange->isChecked();
    addressNotifier_->SetEnabled(on);
    try {
        preferences::SetNotifyOnAddressChange(on);
    } catch (const CorvaneError& error) {
        dialogs_.ShowError(QString::fromStdString(error.what()));
    }
}

void TFormMain::ShowFromTray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    hiddenIntoTray_ = false;
}

void TFormMain::ShowCorvane1Click() { ShowFromTray(); }

void TFormMain::Exit1Click() { emit terminateRequested(); }

void TFormMain::Exit2Click() {
    // A failed save keeps the program running with the edits on screen.
    if (btnApply->isEnabled() && AskSaveChanges() && !SaveSettings()) return;
    emit terminateRequested();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (SessionEnding) {
        // The session ends: close without a question; closing the main window ends the program.
        event->accept();
        emit terminateRequested();
        return;
    }
    event->ignore();
    if (btnApply->isEnabled() && AskSaveChanges() && !SaveSettings()) return;   // stays shown
    if (isVisible() && !isMinimized()) HideToTray();
}

void TFormMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The desktop switched between a light and a dark scheme while the program runs.
    if (event->type() == QEvent::ApplicationPaletteChange &&
        IsDarkPalette(QApplication::palette()) != darkTheme_)
        ApplyTheme();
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
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && AdvOfficePager1->currentWidget() == tabEmail &&
        AdvGlowButton1->isVisible() && AdvGlowButton1->isEnabled()) {
        AdvGlowButton1->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TFormMain::CurrentPageChanged() {
    // The Email tab's button is the default button while that tab is shown.
    AdvGlowButton1->setDefault(AdvOfficePager1->currentWidget() == tabEmail);
    // The push settings are fetched when their page is first shown, so the window's creation
    // sends the same three commands as ever.
    if (AdvOfficePager1->currentWidget() == tabPush && !pushLoaded_) LoadPushSettings();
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
