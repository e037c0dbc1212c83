/*
 * Lays out the FTP settings form: five labelled fields in a grid and a button below them. Host,
 * user name and password are bound to named settings, while the file name and root location get no
 * binding here. The button does no upload itself; it emits a signal. Host, Username and Password
 * read the fields as they stand, so a receiver of that signal gets edits that are not saved yet.
 */
#include "desktop/ftp_page.h"

#include <utility>

#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

FtpPage::FtpPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabFTP", Label9, "Label9", QStringLiteral("FTP Settings"));
    Label10 = MakeDescription(
        "Label10",
        QStringLiteral("When your ip address changes, Corvane can update a webpage via FTP with your IP details."), this);
    body->addWidget(Label10);
    auto* grid = MakeGrid(body);
    grid->setColumnMinimumWidth(0, 170);
    Label17 = MakeLabel("Label17", QStringLiteral("FTP Host (ex: ftp.example.com)"), this);
    txtFTPHost = MakeEdit("txtFTPHost", this);
    Label18 = MakeLabel("Label18", QStringLiteral("FTP Username:"), this);
    txtFTPUsername = MakeEdit("txtFTPUsername", this);
    Label19 = MakeLabel("Label19", QStringLiteral("FTP Password:"), this);
    txtFTPPassword = MakeEdit("txtFTPPassword", this);
    // Masks the display only; text() still returns what was typed, which Password() relies on.
    txtFTPPassword->setEchoMode(QLineEdit::Password);
    Label23 = MakeLabel("Label23", QStringLiteral("File Name:"), this);
    Edit1 = MakeEdit("Edit1", this, {}, QStringLiteral("corvane.html"));
    Label24 = MakeLabel("Label24", QStringLiteral("FTP Root Location:"), this);
    Edit2 = MakeEdit("Edit2", this, {}, QStringLiteral("/"));
    int row = 0;
    // The order of the pairs is the order on screen: Edit1 is in the fourth pair and so lands in
    // row 3. A new field needs one more pair and no row number.
    for (auto [label, edit] : {std::pair{Label17, txtFTPHost}, std::pair{Label18, txtFTPUsername},
                               std::pair{Label19, txtFTPPassword}, std::pair{Label23, Edit1},
                               std::pair{Label24, Edit2}}) {
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    body->addStretch(1);
    auto* buttons = MakeButtonRow(body);
    btnUploadTestPage = MakeButton("btnUploadTestPage", QStringLiteral("Upload Test Page and View"), this);
    buttons->addWidget(btnUploadTestPage);
    buttons->addStretch(1);

    bindings_.Bind(txtFTPHost, "FTPHost");
    bindings_.Bind(txtFTPUsername, "FTPUsername");
    bindings_.Bind(txtFTPPassword, "FTPPassword");
    ReportEdits();
    // The file name and folder are not stored, yet editing them counts as a change as ever.
    for (QLineEdit* edit : {Edit1, Edit2}) connect(edit, &QLineEdit::textChanged, this, &FtpPage::edited);
    // Connects signal to signal, so the page needs no handler of its own.
    connect(btnUploadTestPage, &QPushButton::clicked, this, &FtpPage::uploadTestPageRequested);
}

std::string FtpPage::Host() const { return ToStdString(txtFTPHost->text()); }
std::string FtpPage::Username() const { return ToStdString(txtFTPUsername->text()); }
std::string FtpPage::Password() const { return ToStdString(txtFTPPassword->text()); }

}  // namespace corvane
