/*
 * Builds the mail form, ties its inputs to rows of the settings table through bindings_, and
 * decides whether enough is filled in to send. The checks gather the page's values with Save
 * first, so they judge the form as it stands. The authentication box governs the login fields and
 * is followed both on a click and after a load. A refusal carries the field it concerns along with
 * the reason.
 */
#include "desktop/email_page.h"

#include <QCheckBox>
#include <utility>

#include "alerts/mail_channels.h"
#include "core/settings_table.h"
#include "core/text_rules.h"
#include "desktop/main_window.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"
#include "desktop/user_dialogs.h"

namespace corvane {

namespace {
// The port comes from the same constant that UseSSLClicked writes into the box, so the question
// cannot name a different one.
std::string SslPortQuestion() {
    const std::string port(kSMTPSSLPort);
    return "The port used by most Internet Service Providers for SSL email sending is " + port +
           ".  Would you like to change the SMTP port to " + port + "?";
}
}  // namespace

EmailPage::EmailPage(UserDialogs& dialogs, QWidget* parent) : SettingsPage(parent), dialogs_(dialogs) {
    QVBoxLayout* body = MakePageFrame(*this, "tabEmail", Label4, "Label4", QStringLiteral("E-Mail Settings"));
    Label3 = MakeDescription("Label3",
                             QStringLiteral("When your ip address changes, ") + QString::fromLatin1(AppName) +
                                 QStringLiteral(" can send email alerts."),
                             this);
    body->addWidget(Label3);

    auto* grid = MakeGrid(body);
    lblEmail = MakeLabel("lblEmail", ToQString(FindSetting("EmailAddress"_row)->Label()), this);
    txtEmail = MakeEdit("txtEmail", this,
                        QStringLiteral("Enter the email address to receive Corvane Alerts. For multiple recipients "
                                       "seperate the email addresses by a comma. i.e. "
                                       "alice@example.com,bob@example.com"));
    lblSMTP = MakeLabel("lblSMTP", ToQString(FindSetting("SMTPServer"_row)->Label()), this);
    txtSMTP = MakeEdit("txtSMTP", this,
                       QStringLiteral("SMTP Server: Input your Internet Service Provider's SMTP Server (example: "
                                      "smtp.example.net)"));
    lblSMTPPort = MakeLabel("lblSMTPPort", ToQString(FindSetting("SMTPPort"_row)->Label()), this);
    // The default comes from the settings table, so the hint shows the same port that an empty
    // setting loads as.
    const QString defaultPort = ToQString(FindSetting(&TServiceSettings::SMTPPort)->loadsEmptyAs);
    txtSMTPPort = MakeEdit("txtSMTPPort", this,
                           QStringLiteral("Input the SMTP Port required by your ISP (Default: %1)").arg(defaultPort),
                           defaultPort);
    txtSMTPPort->setFixedWidth(90);
    chkUseSSL = Named(new QCheckBox(QStringLiteral("Use SSL"), this), "chkUseSSL");
    chkUseSSL->setToolTip(QStringLiteral("Check this box if your ISP requires Secure Email sending."));
    chkAuth = Named(new QCheckBox(QStringLiteral(" My Server Requires Authentication"), this), "chkAuth");
    chkAuth->setToolTip(QStringLiteral("Check this box if your ISP requires a login in order to send email. "));
    lblUsername = MakeLabel("lblUsername", QStringLiteral("Username:"), this);
    txtSMTPUsername = MakeEdit("txtSMTPUsername", this, QStringLiteral("Enter the Username provided by your ISP."));
    lblPassword = MakeLabel("lblPassword", QStringLiteral("Password:"), this);
    txtSMTPPassword = MakeEdit("txtSMTPPassword", this, QStringLiteral("Enter the password provided by your ISP."));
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

    AddLastFailureLine(body);
    body->addStretch(1);
    auto* buttons = MakeButtonRow(body);
    AdvGlowButton1 = MakeButton(
        "AdvGlowButton1", QStringLiteral("Send Test Email"), this,
        QStringLiteral("Use this button to test your settings and send a test message to your email address."));
    AdvGlowButton2 = MakeButton("AdvGlowButton2", QStringLiteral("Customize Email"), this);
    // Hidden widgets take no space in a Qt layout, so the row looks as if it held one button.
    AdvGlowButton2->setVisible(false);
    buttons->addWidget(AdvGlowButton1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addStretch(1);

    bindings_.Bind(txtEmail, "EmailAddress"_row);
    bindings_.Bind(txtSMTP, "SMTPServer"_row);
    bindings_.Bind(txtSMTPPort, "SMTPPort"_row);
    bindings_.Bind(chkUseSSL, "SMTPUseSSL"_row);
    bindings_.Bind(chkAuth, "SMTPAuthenticate"_row);
    bindings_.Bind(txtSMTPUsername, "SMTPUsername"_row);
    bindings_.Bind(txtSMTPPassword, "SMTPPassword"_row);
    // The SSL question comes before the edit is reported, so a changed port is part of it.
    connect(chkUseSSL, &QCheckBox::clicked, this, &EmailPage::UseSSLClicked);
    connect(chkAuth, &QCheckBox::clicked, this, &EmailPage::SetAuthState);
    // Qt runs the slots of one signal in the order they were connected, so this call has to stay
    // below the two connects above.
    ReportEdits();
    connect(AdvGlowButton1, &QPushButton::clicked, this, &EmailPage::sendTestRequested);
    // A new QCheckBox is unchecked, so the login fields start disabled until a load or a click
    // says otherwise.
    SetAuthState();
}

void EmailPage::Load(const SettingValues& values) {
    SettingsPage::Load(values);
    // The box may have been changed by the load, and setting it from code emits no clicked signal,
    // so the login fields are brought in line here.
    SetAuthState();
}

// Disabling leaves the text in place: a username typed earlier is still there when the box is
// ticked again.
void EmailPage::SetAuthState() {
    const bool enabled = chkAuth->isChecked();
    for (QWidget* login : std::initializer_list<QWidget*>{lblUsername, lblPassword, txtSMTPUsername, txtSMTPPassword})
        login->setEnabled(enabled);
}

void EmailPage::UseSSLClicked() {
    // clicked arrives after the box has changed, so isChecked is the new state. The question is
    // asked only on ticking, and only when the port differs; unticking leaves the port as it is,
    // and so does answering no.
    if (chkUseSSL->isChecked() && txtSMTPPort->text() != ToQString(kSMTPSSLPort)) {
        if (dialogs_.AskYesNo(ApplicationTitle(), ToQString(WrapText(SslPortQuestion(), 45)), UserDialogs::Icon::None))
            txtSMTPPort->setText(ToQString(kSMTPSSLPort));
    }
}

// Returns nothing when the form is complete. Otherwise the refusal holds the reason from
// BlankMailSetting and the edit box that belongs to the setting it named.
std::optional<PageRefusal> EmailPage::CheckTestForm() const {
    SettingValues shown;
    Save(shown);
    const std::optional<ChannelResult> blank = BlankMailSetting(ValuesReader(std::move(shown)));
    if (!blank) return std::nullopt;
    const std::pair<std::string_view, QLineEdit*> fields[] = {
        {"EmailAddress"_row, txtEmail}, {"SMTPServer"_row, txtSMTP}, {"SMTPPort"_row, txtSMTPPort}};
    // The starting value makes sure a refusal has a field even if the named setting is not among
    // the three above.
    QLineEdit* field = txtEmail;
    for (const auto& [row, edit] : fields)
        if (row == blank->setting) field = edit;
    return PageRefusal{QString::fromStdString(blank->reason), field};
}

// A blank field is refused only while a kind of alert that needs it is switched on, so an unused
// mail form may stay unfinished. The switches are read from all, the mail fields from this page.
// With both kinds on, the refusal names the email alerts, as they are tested first.
std::optional<PageRefusal> EmailPage::Validate(const SettingValues& all) const {
    const std::optional<PageRefusal> missing = CheckTestForm();
    if (!missing) return std::nullopt;
    if (IsOn(all, "EmailEnabled"_row)) return SwitchedOnRefusal("Send Email Alerts", *missing);
    if (IsOn(all, "SMSTextEnabled"_row)) return SwitchedOnRefusal("Send Text Alerts", *missing);
    return std::nullopt;
}

void EmailPage::ShowRecipients(const std::string& cleaned) {
    // setText clears the selection and the undo history and moves the cursor to the end, so it is
    // called only when the text really differs.
    if (ToQString(cleaned) != txtEmail->text()) txtEmail->setText(ToQString(cleaned));
}

QWidget* EmailPage::RecipientField() const { return txtEmail; }

}  // namespace corvane
