// Construction of the main window: the page list with the pages, the bottom panel, the help
// button and the tray icon. Behaviour lives in the other main_window_*.cpp files.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/dns_page.h"
#include "desktop/email_page.h"
#include "desktop/ftp_page.h"
#include "desktop/log_page.h"
#include "desktop/main_window.h"
#include "desktop/options_page.h"
#include "desktop/page_widgets.h"
#include "desktop/push_page.h"
#include "desktop/run_program_page.h"
#include "desktop/side_tab_bar.h"
#include "desktop/status_page.h"
#include "desktop/text_message_page.h"
#include "desktop/window_theme.h"

// The icons are compiled into the static library; its resources must be registered by hand.
static void InitCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane {

namespace {

// Wide enough for the History Log to show a date, an IPv6 address and a local address side by
// side, tall enough for the Push page with its targets.
constexpr int kWindowWidth = 760;
constexpr int kWindowHeight = 600;

}  // namespace

// Builds the widget tree from top to bottom, and the order matters: BuildHelpMenu creates the
// button that the bar then takes in, and ApplyTheme needs the pager. None of the builders called
// here connects a signal, so the widgets do nothing of the program's own until that is done
// elsewhere.
void TFormMain::BuildWindow() {
    // Must precede the first ":/corvane/" path, since an icon from an unregistered resource comes
    // out empty without any error.
    InitCorvaneResources();
    setObjectName(QStringLiteral("FormMain"));
    setWindowIcon(QIcon(QStringLiteral(":/corvane/corvane.svg")));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(12, 10, 14, 12);
    root->setSpacing(8);

    // Top bar: the mark, the name and the help button at the top right.
    auto* appBar = new QFrame(central);
    appBar->setObjectName(QStringLiteral("appBar"));
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(6, 0, 0, 0);
    barLayout->setSpacing(8);
    auto* logo = new QLabel(appBar);
    logo->setObjectName(QStringLiteral("appLogo"));
    logo->setPixmap(QIcon(QStringLiteral(":/corvane/corvane.svg")).pixmap(QSize(28, 28)));
    auto* title = new QLabel(QString::fromLatin1(AppName), appBar);
    title->setObjectName(QStringLiteral("appTitle"));
    barLayout->addWidget(logo);
    barLayout->addWidget(title);
    barLayout->addStretch(1);
    // Sets AdvGlowButton4, which is still null before this call. The button starts as a child of
    // the window, and adding it to the bar's layout moves it under appBar.
    BuildHelpMenu();
    barLayout->addWidget(AdvGlowButton4);
    root->addWidget(appBar);

    AdvOfficePager1 = Named(new SideTabWidget(central), "AdvOfficePager1");
    // The pages are created without a parent, and addTab hands them over to the tab widget. Each
    // member pointer is set within its own call, so the indexOf lookups below can use it. The
    // order of these calls is the order of the page list, which Pages() has to match.
    AdvOfficePager1->addTab(tabStatus = new StatusPage, QStringLiteral("Status"));
    AdvOfficePager1->addTab(tabEmail = new EmailPage(dialogs_), QStringLiteral("Email"));
    AdvOfficePager1->addTab(tabTextMessage = new TextMessagePage, QStringLiteral("Text Message"));
    AdvOfficePager1->addTab(tabPush = new PushPage, QStringLiteral("Push"));
    AdvOfficePager1->addTab(tabDNS = new DnsPage, QStringLiteral("DNS"));
    AdvOfficePager1->addTab(tabRunProgram = new RunProgramPage, QStringLiteral("Run Program"));
    AdvOfficePager1->addTab(tabFTP = new FtpPage, QStringLiteral("FTP"));
    AdvOfficePager1->addTab(tabOptions = new OptionsPage, QStringLiteral("Options"));
    AdvOfficePager1->addTab(tabLog = new LogPage, QStringLiteral("History Log"));
    // Hidden, not removed: both pages exist and their pointers are valid, so showing them later
    // only takes making the tab visible. Looking the index up keeps this right when tabs are added
    // or moved.
    AdvOfficePager1->setTabVisible(AdvOfficePager1->indexOf(tabRunProgram), false);
    AdvOfficePager1->setTabVisible(AdvOfficePager1->indexOf(tabFTP), false);
    AdvOfficePager1->setCurrentWidget(tabStatus);
    AdvOfficePager1->tabBar()->setFocus();   // the keyboard starts in the page list (Up, Down)
    // The stretch factor gives the pager all the height that the top bar and the bottom panel
    // leave over.
    root->addWidget(AdvOfficePager1, 1);

    root->addWidget(Panel1 = BuildBottomPanel());
    setCentralWidget(central);

    BuildTray();
    // Comes after the pages are in place, because it colours the pager through its pointer.
    ApplyTheme();

    // Fixed size: single border, minimise and close, no maximise; centred on the screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // This is what stops resizing on every platform; the MSWindows flag above only affects the
    // border on Windows.
    setFixedSize(kWindowWidth, kWindowHeight);
    // Without a screen the pointer is null, and the window system chooses the position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The available area leaves out taskbars. With 1920 x 1040 at the origin the centre is
        // (959, 519), so the window's corner goes to (579, 219).
        move(area.center() - QPoint(kWindowWidth / 2, kWindowHeight / 2));
    }
}

// Reads the application's palette rather than the window's own, which a style sheet can alter.
// darkTheme_ is set before the sheet is applied, so change events sent by setStyleSheet already
// find the new value.
void TFormMain::ApplyTheme() {
    const WindowTheme& theme = ThemeFor(IsDarkPalette(QApplication::palette()));
    darkTheme_ = theme.dark;
    setStyleSheet(theme.styleSheet);
    AdvOfficePager1->SetColours(theme.tabs);
}

QWidget* TFormMain::BuildBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch comes first and takes the spare width, which keeps the buttons at the right
    // edge.
    row->addStretch(1);
    btnOK = MakeButton("btnOK", QStringLiteral("OK"), panel);
    AdvGlowButton3 = MakeButton("AdvGlowButton3", QStringLiteral("Cancel"), panel);
    btnApply = MakeButton("btnApply", QStringLiteral("Apply"), panel);
    // Nothing is edited yet. MarkModified turns Apply on, and a successful save or DiscardEdits
    // turns it off again.
    btnApply->setEnabled(false);
    btnApply->setDefault(true);   // Enter in a settings field applies (keyPressEvent)
    row->addWidget(btnOK);
    row->addWidget(AdvGlowButton3);
    row->addWidget(btnApply);
    return panel;
}

void TFormMain::BuildHelpMenu() {
    mnuHelp = Named(new QMenu(this), "mnuHelp");
    // A single ampersand marks the shortcut letter and a doubled one shows as a plain "&", so this
    // reads "Help & Documentation".
    Help2 = Named(mnuHelp->addAction(QStringLiteral("&Help && Documentation")), "Help2");
    mnuHelp->addSeparator();
    VisitWebSite1 = Named(mnuHelp->addAction(QStringLiteral("Visit Web Site")), "VisitWebSite1");
    About2 = Named(mnuHelp->addAction(QStringLiteral("&About")), "About2");
    Named(mnuHelp->addSeparator(), "N5");
    Exit2 = Named(mnuHelp->addAction(QStringLiteral("E&xit")), "Exit2");

    AdvGlowButton4 = Named(new QToolButton(this), "AdvGlowButton4");
    AdvGlowButton4->setToolTip(QStringLiteral("Help"));
    AdvGlowButton4->setIcon(QIcon(QStringLiteral(":/corvane/help.svg")));
    AdvGlowButton4->setIconSize(QSize(24, 24));
    AdvGlowButton4->setAutoRaise(true);
    AdvGlowButton4->setCursor(Qt::PointingHandCursor);
    // A press opens the menu at once, so the button needs no click handler of its own.
    AdvGlowButton4->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership; the menu belongs to the window, its parent.
    AdvGlowButton4->setMenu(mnuHelp);
}

void TFormMain::BuildTray() {
    TrayMenu = Named(new QMenu(this), "TrayMenu");
    // Both address items start with the bare label, as no address is filled in here.
    PublicIPAddress1 = Named(TrayMenu->addAction(QStringLiteral("Public IP Address: ")), "PublicIPAddress1");
    LocalIPAddress1 = Named(TrayMenu->addAction(QStringLiteral("Local IP Address: ")), "LocalIPAddress1");
    CheckNow1 = Named(TrayMenu->addAction(QStringLiteral("Check Now")), "CheckNow1");
    Named(TrayMenu->addSeparator(), "N2");
    ShowCorvane1 = Named(TrayMenu->addAction(QStringLiteral("Show Corvane")), "ShowCorvane1");
    // font() returns a copy, so the bold version has to be set back on the action.
    QFont bold = ShowCorvane1->font();
    bold.setBold(true);
    ShowCorvane1->setFont(bold);   // the default item
    Named(TrayMenu->addSeparator(), "N1");
    Exit1 = Named(TrayMenu->addAction(QStringLiteral("E&xit")), "Exit1");

    // A new tray icon is invisible until it is shown, which is left to ShowTrayIconAsChosen so
    // that the user's choice to hide it is respected.
    JvTrayIcon1 = Named(new QSystemTrayIcon(QIcon(QStringLiteral(":/corvane/corvane.svg")), this), "JvTrayIcon1");
    JvTrayIcon1->setContextMenu(TrayMenu);

    // Holds back a single click on the tray icon until a double click can be ruled out. No
    // interval is set here, so whoever starts the timer must give one; otherwise it would fire at
    // once.
    trayClickTimer_ = new QTimer(this);
    trayClickTimer_->setSingleShot(true);
}

}  // namespace corvane
