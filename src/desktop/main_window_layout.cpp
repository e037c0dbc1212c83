// Construction of the main window: pages, controls with their names, texts and hints, the bottom
// panel, the help button and the tray icon. Behaviour lives in the other main_window_*.cpp files.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/main_window.h"
#include "desktop/on_off_switch.h"
#include "desktop/window_theme.h"

// The icons are compiled into the static library; its resources must be registered by hand.
static void InitCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane {

namespace {

constexpr int kWindowWidth = 700;
constexpr int kWindowHeight = 500;

// Tabs on the left with horizontal captions: a quiet side navigation.
class SideTabBar : public QTabBar {
public:
    explicit SideTabBar(QWidget* parent = nullptr) : QTabBar(parent) {
        setDrawBase(false);
        setExpanding(false);
        setCursor(Qt::PointingHandCursor);
    }
    void SetColours(const TabColours& colours) {
        colours_ = colours;
        update();
    }

protected:
    QSize tabSizeHint(int index) const override {
        const int text = fontMetrics().horizontalAdvance(tabText(index));
        return {qMax(132, text + 40), 40};
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i)) continue;
            const QRect r = tabRect(i).adjusted(4, 3, -6, -3);
            const bool selected = i == currentIndex();
            if (selected) {
                p.setPen(QPen(colours_.border, 1));
                p.setBrush(colours_.selectedBackground);
                p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
                p.setPen(Qt::NoPen);
                p.setBrush(colours_.accent);
                p.drawRoundedRect(QRectF(r.left() + 5, r.top() + 9, 4, r.height() - 18), 2, 2);
            }
            QFont f = font();
            f.setBold(selected);
            p.setFont(f);
            p.setPen(selected ? colours_.selectedText : colours_.text);
            p.drawText(r.adjusted(18, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, tabText(i));
            if (selected && hasFocus()) {
                p.setPen(QPen(colours_.focus, 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
            }
        }
    }

private:
    TabColours colours_ = ThemeFor(false).tabs;
};

class SideTabWidget : public QTabWidget {
public:
    explicit SideTabWidget(QWidget* parent = nullptr) : QTabWidget(parent) {
        setTabBar(new SideTabBar(this));
        setTabPosition(QTabWidget::West);
        setDocumentMode(true);
    }
};

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent, bool wordWrap = false) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setWordWrap(wordWrap);
    return label;
}

QLabel* MakeDescription(const char* name, const QString& text, QWidget* parent) {
    auto* label = MakeLabel(name, text, parent, true);
    label->setProperty("role", "description");
    return label;
}

QLineEdit* MakeEdit(const char* name, QWidget* parent, const QString& hint = {}, const QString& text = {}) {
    auto* edit = Named(new QLineEdit(text, parent), name);
    if (!hint.isEmpty()) edit->setToolTip(hint);
    return edit;
}

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent, const QString& hint = {}) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

// A page: white card with a coloured header strip holding the heading label, then the body.
struct Page {
    QWidget* widget;
    QVBoxLayout* body;
};

Page MakePage(const char* name, QLabel*& heading, const char* headingName, const QString& headingText) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    page->setProperty("page", true);
    page->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("pageHeader"));
    header->setFixedHeight(44);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    heading = MakeLabel(headingName, headingText, header);
    headerLayout->addWidget(heading);
    layout->addWidget(header);
    return {page, layout};
}

QGridLayout* MakeGrid(QVBoxLayout* body) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(9);
    grid->setColumnMinimumWidth(0, 110);
    body->addLayout(grid);
    return grid;
}

QHBoxLayout* MakeButtonRow(QVBoxLayout* body) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    body->addLayout(row);
    return row;
}

}  // namespace

void TFormMain::BuildWindow() {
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
    BuildHelpMenu();
    barLayout->addWidget(AdvGlowButton4);
    root->addWidget(appBar);

    AdvOfficePager1 = Named<QTabWidget>(new SideTabWidget(central), "AdvOfficePager1");
    AdvOfficePager1->addTab(tabStatus = BuildStatusPage(), QStringLiteral("Status"));
    AdvOfficePager1->addTab(tabEmail = BuildEmailPage(), QStringLiteral("Email"));
    AdvOfficePager1->addTab(tabTextMessage = BuildTextMessagePage(), QStringLiteral("Text Message"));
    AdvOfficePager1->addTab(tabPush = BuildPushPage(), QStringLiteral("Push"));
    AdvOfficePager1->addTab(tabRunProgram = BuildRunProgramPage(), QStringLiteral("Run Program"));
    AdvOfficePager1->addTab(tabFTP = BuildFTPPage(), QStringLiteral("FTP"));
    AdvOfficePager1->addTab(tabOptions = BuildOptionsPage(), QStringLiteral("Options"));
    AdvOfficePager1->addTab(tabLog = BuildLogPage(), QStringLiteral("History Log"));
    AdvOfficePager1->setTabVisible(AdvOfficePager1->indexOf(tabRunProgram), false);
    AdvOfficePager1->setTabVisible(AdvOfficePager1->indexOf(tabFTP), false);
    AdvOfficePager1->setCurrentWidget(tabStatus);
    root->addWidget(AdvOfficePager1, 1);

    root->addWidget(Panel1 = BuildBottomPanel());
    setCentralWidget(central);

    BuildTray();
    ApplyTheme();

    // Fixed size: single border, minimise and close, no maximise; centred on the screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kWindowWidth, kWindowHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWindowWidth / 2, kWindowHeight / 2));
    }
}

void TFormMain::ApplyTheme() {
    const WindowTheme& theme = ThemeFor(IsDarkPalette(QApplication::palette()));
    darkTheme_ = theme.dark;
    setStyleSheet(theme.styleSheet);
    static_cast<SideTabBar*>(AdvOfficePager1->tabBar())->SetColours(theme.tabs);
}

QWidget* TFormMain::BuildStatusPage() {
    Page page = MakePage("tabStatus", Label15, "Label15", QStringLiteral("Status"));
    QWidget* w = page.widget;
    Label16 = MakeDescription("Label16", QStringLiteral("When your ip address changes, Corvane can send alerts."), w);
    page.body->addWidget(Label16);

    auto* card = new QFrame(w);
    card->setObjectName(QStringLiteral("statusCard"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 12, 14, 12);
    cardLayout->setSpacing(8);
    lblComputerName = MakeLabel("lblComputerName", QStringLiteral("Computer Name: "), card);
    lblPublicIP = MakeLabel("lblPublicIP", QStringLiteral("Public IP Address: "), card);
    lblLocalIP = MakeLabel("lblLocalIP", QStringLiteral("Local IP Address: "), card);
    lblPublicIPv6 = MakeLabel("lblPublicIPv6", QStringLiteral("Public IPv6 Address: "), card);
    for (QLabel* label : {lblComputerName, lblPublicIP, lblLocalIP, lblPublicIPv6}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        cardLayout->addWidget(label);
    }
    lblPublicIPv6->hide();  // shown while the service reports an IPv6 address
    page.body->addWidget(card);

    auto* grid = MakeGrid(page.body);
    grid->setColumnMinimumWidth(0, 150);
    Label1 = MakeLabel("Label1", QStringLiteral("Send Email Alerts"), w);
    Label2 = MakeLabel("Label2", QStringLiteral("Send Text Alerts"), w);
    Label21 = MakeLabel("Label21", QStringLiteral("Run Program"), w);
    Label22 = MakeLabel("Label22", QStringLiteral("FTP Web Page"), w);
    SwitchEmailAlerts = Named(new OnOffSwitch(w), "SwitchEmailAlerts");
    SwitchTextAlerts = Named(new OnOffSwitch(w), "SwitchTextAlerts");
    SwitchRunProgram = Named(new OnOffSwitch(w), "SwitchRunProgram");
    SwitchFTP = Named(new OnOffSwitch(w), "SwitchFTP");
    int row = 0;
    for (auto [label, control] : {std::pair{Label1, SwitchEmailAlerts}, std::pair{Label2, SwitchTextAlerts},
                                  std::pair{Label21, SwitchRunProgram}, std::pair{Label22, SwitchFTP}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    for (QWidget* hidden : std::initializer_list<QWidget*>{Label21, SwitchRunProgram, Label22, SwitchFTP})
        hidden->setVisible(false);
    page.body->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildEmailPage() {
    Page page = MakePage("tabEmail", Label4, "Label4", QStringLiteral("E-Mail Settings"));
    QWidget* w = page.widget;
    Label3 = MakeDescription("Label3", QString(), w);
    page.body->addWidget(Label3);

    auto* grid = MakeGrid(page.body);
    lblEmail = MakeLabel("lblEmail", QStringLiteral("Email Address"), w);
    txtEmail = MakeEdit("txtEmail", w,
                        QStringLiteral("Enter the email address to receive Corvane Alerts. For multiple recipients "
                                       "seperate the email addresses by a comma. i.e. "
                                       "alice@example.com,bob@example.com"));
    lblSMTP = MakeLabel("lblSMTP", QStringLiteral("SMTP Server"), w);
    txtSMTP = MakeEdit("txtSMTP", w,
                       QStringLiteral("SMTP Server: Input your Internet Service Provider's SMTP Server (example: "
                                      "smtp.example.net)"));
    lblSMTPPort = MakeLabel("lblSMTPPort", QStringLiteral("SMTP Port"), w);
    txtSMTPPort = MakeEdit("txtSMTPPort", w, QStringLiteral("Input the SMTP Port required by your ISP (Default: 25)"),
                           QStringLiteral("25"));
    txtSMTPPort->setFixedWidth(90);
    chkUseSSL = Named(new QCheckBox(QStringLiteral("Use SSL"), w), "chkUseSSL");
    chkUseSSL->setToolTip(QStringLiteral("Check this box if your ISP requires Secure Email sending."));
    chkAuth = Named(new QCheckBox(QStringLiteral(" My Server Requires Authentication"), w), "chkAuth");
    chkAuth->setToolTip(QStringLiteral("Check this box if your ISP requires a login in order to send email. "));
    lblUsername = MakeLabel("lblUsername", QStringLiteral("Username:"), w);
    txtSMTPUsername = MakeEdit("txtSMTPUsername", w, QStringLiteral("Enter the Username provided by your ISP."));
    lblPassword = MakeLabel("lblPassword", QStringLiteral("Password:"), w);
    txtSMTPPassword = MakeEdit("txtSMTPPassword", w, QStringLiteral("Enter the password provided by your ISP."));
    txtSMTPPassword->setEchoMode(QLineEdit::Password);

    grid->addWidget(lblEmail, 0, 0);
    grid->addWidget(txtEmail, 0, 1, 1, 3);
    grid->addWidget(lblSMTP, 1, 0);
    grid->addWidget(txtSMTP, 1, 1, 1, 3);
    grid->addWidget(lblSMTPPort, 2, 0);
    grid->addWidget(txtSMTPPort, 2, 1);
    grid->addWidget(chkUseSSL, 2, 2);
    grid->addWidget(chkAuth, 3, 1, 1, 3);
    grid->addWidget(lblUsername, 4, 0);
    grid->addWidget(txtSMTPUsername, 4, 1, 1, 3);
    grid->addWidget(lblPassword, 5, 0);
    grid->addWidget(txtSMTPPassword, 5, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    page.body->addStretch(1);
    auto* buttons = MakeButtonRow(page.body);
    AdvGlowButton1 = MakeButton(
        "AdvGlowButton1", QStringLiteral("Send Test Email"), w,
        QStringLiteral("Use this button to test your settings and send a test message to your email address."));
    AdvGlowButton2 = MakeButton("AdvGlowButton2", QStringLiteral("Customize Email"), w);
    AdvGlowButton2->setVisible(false);
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildTextMessagePage() {
    Page page = MakePage("tabTextMessage", Label5, "Label5", QStringLiteral("Text Message (SMS) Settings"));
    QWidget* w = page.widget;
    Label6 = MakeDescription(
        "Label6", QStringLiteral("Send a text message alert to your mobile phone or device when your ip address changes."),
        w);
    page.body->addWidget(Label6);

    auto* grid = MakeGrid(page.body);
    lblPhoneNumber = MakeLabel("lblPhoneNumber", QStringLiteral("10 Digit Mobile Phone Number (ex: 5555555555)"), w);
    txtPhoneNumber = MakeEdit("txtPhoneNumber", w);
    txtPhoneNumber->setMaxLength(10);
    txtPhoneNumber->setFixedWidth(180);
    lblCellularProvider = MakeLabel("lblCellularProvider", QStringLiteral("Cellular Provider"), w);
    cboCellularProviders = Named(new QComboBox(w), "cboCellularProviders");
    cboCellularProviders->setEditable(false);
    cboCellularProviders->setMinimumWidth(260);
    grid->addWidget(lblPhoneNumber, 0, 0);
    grid->addWidget(txtPhoneNumber, 1, 0, Qt::AlignLeft);
    grid->addWidget(lblCellularProvider, 2, 0);
    grid->addWidget(cboCellularProviders, 3, 0, Qt::AlignLeft);
    grid->setRowMinimumHeight(2, 30);
    grid->setColumnStretch(1, 1);

    page.body->addStretch(1);
    auto* buttons = MakeButtonRow(page.body);
    btnSendTestMessage = MakeButton("btnSendTestMessage", QStringLiteral("Send Test Message"), w);
    buttons->addWidget(btnSendTestMessage);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildPushPage() {
    Page page = MakePage("tabPush", lblPushHeading, "lblPushHeading", QStringLiteral("Push Alert Settings"));
    QWidget* w = page.widget;
    lblPushDescription = MakeDescription(
        "lblPushDescription",
        QStringLiteral("Send a push notification (ntfy, Gotify, Discord, Slack and others) when your ip address "
                       "changes."),
        w);
    page.body->addWidget(lblPushDescription);
    lblPushUnsupported = MakeDescription(
        "lblPushUnsupported",
        QStringLiteral("The Corvane service on this computer does not support push alerts. Update the service to "
                       "use them."),
        w);
    lblPushUnsupported->setVisible(false);
    page.body->addWidget(lblPushUnsupported);

    auto* grid = MakeGrid(page.body);
    grid->setVerticalSpacing(7);
    lblPushAlerts = MakeLabel("lblPushAlerts", QStringLiteral("Send Push Alerts"), w);
    SwitchPushAlerts = Named(new OnOffSwitch(w), "SwitchPushAlerts");
    lblPushPreset = MakeLabel("lblPushPreset", QStringLiteral("Preset"), w);
    cboPushPreset = Named(new QComboBox(w), "cboPushPreset");
    cboPushPreset->setToolTip(QStringLiteral("Fill the fields for a push service, then complete the URL."));
    lblWebhookURL = MakeLabel("lblWebhookURL", QStringLiteral("URL"), w);
    txtWebhookURL = MakeEdit("txtWebhookURL", w, QStringLiteral("The web hook address, http:// or https://"));
    lblWebhookMethod = MakeLabel("lblWebhookMethod", QStringLiteral("Method"), w);
    cboWebhookMethod = Named(new QComboBox(w), "cboWebhookMethod");
    cboWebhookMethod->addItems({QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("GET")});
    lblWebhookContentType = MakeLabel("lblWebhookContentType", QStringLiteral("Content Type"), w);
    txtWebhookContentType = MakeEdit("txtWebhookContentType", w);
    lblWebhookHeaders = MakeLabel("lblWebhookHeaders", QStringLiteral("Headers"), w);
    txtWebhookHeaders = Named(new QPlainTextEdit(w), "txtWebhookHeaders");
    txtWebhookHeaders->setToolTip(QStringLiteral("Extra header lines, one \"Name: value\" per line (for tokens)."));
    txtWebhookHeaders->setFixedHeight(44);
    lblWebhookBody = MakeLabel("lblWebhookBody", QStringLiteral("Body"), w);
    txtWebhookBody = Named(new QPlainTextEdit(w), "txtWebhookBody");
    txtWebhookBody->setToolTip(
        QStringLiteral("Placeholders: [[ComputerName]], [[PublicIPAddress]], [[PreviousPublicIPAddress]], "
                       "[[LocalIPAddress]], [[Time]]"));
    txtWebhookBody->setFixedHeight(64);
    for (QPlainTextEdit* edit : {txtWebhookHeaders, txtWebhookBody}) edit->setTabChangesFocus(true);

    grid->addWidget(lblPushAlerts, 0, 0);
    grid->addWidget(SwitchPushAlerts, 0, 1, Qt::AlignLeft);
    grid->addWidget(lblPushPreset, 0, 2, Qt::AlignRight);
    grid->addWidget(cboPushPreset, 0, 3);
    grid->addWidget(lblWebhookURL, 1, 0);
    grid->addWidget(txtWebhookURL, 1, 1, 1, 3);
    grid->addWidget(lblWebhookMethod, 2, 0);
    grid->addWidget(cboWebhookMethod, 2, 1, Qt::AlignLeft);
    grid->addWidget(lblWebhookContentType, 2, 2, Qt::AlignRight);
    grid->addWidget(txtWebhookContentType, 2, 3);
    grid->addWidget(lblWebhookHeaders, 3, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookHeaders, 3, 1, 1, 3);
    grid->addWidget(lblWebhookBody, 4, 0, Qt::AlignTop);
    grid->addWidget(txtWebhookBody, 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    page.body->addStretch(1);
    auto* buttons = MakeButtonRow(page.body);
    btnSendTestPush = MakeButton("btnSendTestPush", QStringLiteral("Send Test Push"), w,
                                 QStringLiteral("Send a test push with the settings on this page."));
    buttons->addWidget(btnSendTestPush);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildRunProgramPage() {
    Page page = MakePage("tabRunProgram", Label7, "Label7", QStringLiteral("Run Program"));
    QWidget* w = page.widget;
    Label8 = MakeDescription("Label8", QStringLiteral("Have Corvane run a program or command when your IP changes."), w);
    page.body->addWidget(Label8);
    auto* grid = MakeGrid(page.body);
    Label20 = MakeLabel("Label20", QStringLiteral("Program Path:"), w);
    txtProgram = MakeEdit("txtProgram", w);
    btnSelectProgram = MakeButton("btnSelectProgram", QStringLiteral("Select..."), w);
    grid->addWidget(Label20, 0, 0);
    grid->addWidget(txtProgram, 0, 1);
    grid->addWidget(btnSelectProgram, 0, 2);
    grid->setColumnStretch(1, 1);
    page.body->addStretch(1);
    auto* buttons = MakeButtonRow(page.body);
    btnTestProgram = MakeButton("btnTestProgram", QStringLiteral("Test Program"), w);
    buttons->addWidget(btnTestProgram);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildFTPPage() {
    Page page = MakePage("tabFTP", Label9, "Label9", QStringLiteral("FTP Settings"));
    QWidget* w = page.widget;
    Label10 = MakeDescription(
        "Label10",
        QStringLiteral("When your ip address changes, Corvane can update a webpage via FTP with your IP details."), w);
    page.body->addWidget(Label10);
    auto* grid = MakeGrid(page.body);
    grid->setColumnMinimumWidth(0, 170);
    Label17 = MakeLabel("Label17", QStringLiteral("FTP Host (ex: ftp.example.com)"), w);
    txtFTPHost = MakeEdit("txtFTPHost", w);
    Label18 = MakeLabel("Label18", QStringLiteral("FTP Username:"), w);
    txtFTPUsername = MakeEdit("txtFTPUsername", w);
    Label19 = MakeLabel("Label19", QStringLiteral("FTP Password:"), w);
    txtFTPPassword = MakeEdit("txtFTPPassword", w);
    txtFTPPassword->setEchoMode(QLineEdit::Password);
    Label23 = MakeLabel("Label23", QStringLiteral("File Name:"), w);
    Edit1 = MakeEdit("Edit1", w, {}, QStringLiteral("corvane.html"));
    Label24 = MakeLabel("Label24", QStringLiteral("FTP Root Location:"), w);
    Edit2 = MakeEdit("Edit2", w, {}, QStringLiteral("/"));
    int row = 0;
    for (auto [label, edit] : {std::pair{Label17, txtFTPHost}, std::pair{Label18, txtFTPUsername},
                               std::pair{Label19, txtFTPPassword}, std::pair{Label23, Edit1},
                               std::pair{Label24, Edit2}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    page.body->addStretch(1);
    auto* buttons = MakeButtonRow(page.body);
    btnUploadTestPage = MakeButton("btnUploadTestPage", QStringLiteral("Upload Test Page and View"), w);
    buttons->addWidget(btnUploadTestPage);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildOptionsPage() {
    Page page = MakePage("tabOptions", Label11, "Label11", QStringLiteral("General Options"));
    QWidget* w = page.widget;
    Label12 = MakeDescription("Label12", QString(), w);
    Label12->setVisible(false);   // empty text: no gap in the layout
    page.body->addWidget(Label12);
    chkHideSysTrayIcon = Named(new QCheckBox(QStringLiteral(" Hide program system tray icon."), w), "chkHideSysTrayIcon");
    page.body->addWidget(chkHideSysTrayIcon);
    lblNoSystemTray = MakeDescription(
        "lblNoSystemTray",
        QStringLiteral("This desktop has no system tray, so there is no icon to hide: closing or minimising "
                       "the window keeps Corvane on the taskbar."),
        w);
    lblNoSystemTray->setVisible(false);
    page.body->addWidget(lblNoSystemTray);
    chkNotifyAddressChange = Named(
        new QCheckBox(QStringLiteral("Show a desktop notification when the address changes"), w),
        "chkNotifyAddressChange");
    chkNotifyAddressChange->setToolTip(
        QStringLiteral("While Corvane runs, it asks the service for the status once a minute and tells you "
                       "when the public address is new. This choice is yours alone: it is kept in your "
                       "own settings, not in the service's."));
    page.body->addWidget(chkNotifyAddressChange);
    page.body->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildLogPage() {
    Page page = MakePage("tabLog", Label13, "Label13", QStringLiteral("History Log"));
    QWidget* w = page.widget;
    Label14 = MakeDescription("Label14", QStringLiteral("IP address history change log."), w);
    page.body->addWidget(Label14);
    lvLog = Named(new QTreeWidget(w), "lvLog");
    lvLog->setColumnCount(3);
    lvLog->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Public IP"), QStringLiteral("Local IP")});
    lvLog->setRootIsDecorated(false);
    lvLog->setUniformRowHeights(true);
    lvLog->setAlternatingRowColors(true);
    lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLog->header()->setStretchLastSection(true);
    lvLog->setColumnWidth(0, 170);
    lvLog->setColumnWidth(1, 130);
    page.body->addWidget(lvLog, 1);
    auto* buttons = MakeButtonRow(page.body);
    btnClearLog = MakeButton("btnClearLog", QStringLiteral("Clear Log"), w);
    btnPrintLog = MakeButton("btnPrintLog", QStringLiteral("Print Log"), w);
    buttons->addWidget(btnClearLog);
    buttons->addWidget(btnPrintLog);
    buttons->addStretch(1);
    return w;
}

QWidget* TFormMain::BuildBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    btnOK = MakeButton("btnOK", QStringLiteral("OK"), panel);
    AdvGlowButton3 = MakeButton("AdvGlowButton3", QStringLiteral("Cancel"), panel);
    btnApply = MakeButton("btnApply", QStringLiteral("Apply"), panel);
    btnApply->setEnabled(false);
    row->addWidget(btnOK);
    row->addWidget(AdvGlowButton3);
    row->addWidget(btnApply);
    return panel;
}

void TFormMain::BuildHelpMenu() {
    mnuHelp = Named(new QMenu(this), "mnuHelp");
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
    AdvGlowButton4->setPopupMode(QToolButton::InstantPopup);
    AdvGlowButton4->setMenu(mnuHelp);
}

void TFormMain::BuildTray() {
    TrayMenu = Named(new QMenu(this), "TrayMenu");
    PublicIPAddress1 = Named(TrayMenu->addAction(QStringLiteral("Public IP Address: ")), "PublicIPAddress1");
    LocalIPAddress1 = Named(TrayMenu->addAction(QStringLiteral("Local IP Address: ")), "LocalIPAddress1");
    Named(TrayMenu->addSeparator(), "N2");
    ShowCorvane1 = Named(TrayMenu->addAction(QStringLiteral("Show Corvane")), "ShowCorvane1");
    QFont bold = ShowCorvane1->font();
    bold.setBold(true);
    ShowCorvane1->setFont(bold);   // the default item
    Named(TrayMenu->addSeparator(), "N1");
    Exit1 = Named(TrayMenu->addAction(QStringLiteral("E&xit")), "Exit1");

    JvTrayIcon1 = Named(new QSystemTrayIcon(QIcon(QStringLiteral(":/corvane/corvane.svg")), this), "JvTrayIcon1");
    JvTrayIcon1->setContextMenu(TrayMenu);

    trayClickTimer_ = new QTimer(this);
    trayClickTimer_->setSingleShot(true);
}

}  // namespace corvane
