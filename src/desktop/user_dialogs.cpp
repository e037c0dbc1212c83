// The real dialogs: QMessageBox, QFileDialog, QPrintDialog and the desktop's opener.
#include "desktop/user_dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "common/program_paths.h"

namespace corvane {

QString ApplicationTitle() {
    // The program file's name up to its first full stop, first character kept, the rest lower case.
    const QString file = QString::fromStdString(ExecutableFileName());
    const QString stem = file.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

namespace {

QMessageBox::Icon ToQt(UserDialogs::Icon icon) {
    switch (icon) {
        case UserDialogs::Icon::Question: return QMessageBox::Question;
        case UserDialogs::Icon::Information: return QMessageBox::Information;
        case UserDialogs::Icon::Stop: return QMessageBox::Critical;
        case UserDialogs::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtUserDialogs::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

bool QtUserDialogs::AskYesNo(const QString& caption, const QString& text, Icon icon) {
    // No owner window: the question also comes up while the main window is hidden in the tray.
    QMessageBox box(ToQt(icon), caption, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtUserDialogs::ShowError(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtUserDialogs::ChooseFile(QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(parent);
    if (file.isEmpty()) return std::nullopt;
    return file;
}

bool QtUserDialogs::ChoosePrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

int QtUserDialogs::ShowModal(QDialog& dialog) { return dialog.exec(); }

bool QtUserDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace corvane
