// The real dialogs: QMessageBox, QFileDialog, QPrintDialog and the desktop's opener.
#include "desktop/user_dialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>

#include "core/program_paths.h"
#include "desktop/theme_icon.h"

namespace corvane {

QString ApplicationTitle() {
    // The program file's name up to its first full stop, first character kept, the rest lower case.
    const QString file = QString::fromStdString(ExecutableFileName());
    const QString stem = file.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

namespace {

// Each kind of box with its freedesktop icon name and the style's picture where no theme has one.
struct BoxIcon {
    QMessageBox::Icon kind;
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

BoxIcon BoxIconOf(UserDialogs::Icon icon) {
    switch (icon) {
        case UserDialogs::Icon::Question:
            return {QMessageBox::Question, "dialog-question", QStyle::SP_MessageBoxQuestion};
        case UserDialogs::Icon::Information:
            return {QMessageBox::Information, "dialog-information", QStyle::SP_MessageBoxInformation};
        case UserDialogs::Icon::Stop: return {QMessageBox::Critical, "dialog-error", QStyle::SP_MessageBoxCritical};
        case UserDialogs::Icon::None: break;
    }
    return {QMessageBox::NoIcon, nullptr, QStyle::SP_CustomBase};
}

// Where the desktop puts pictures on dialog buttons, the theme's; a theme without one leaves the
// button bare rather than showing Qt's own drawing.
void ShowThemeButtonIcons(QMessageBox& box) {
    if (!box.style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons, nullptr, &box)) return;
    for (QAbstractButton* button : box.buttons()) {
        const QMessageBox::StandardButton kind = box.standardButton(button);
        const QString name = QString::fromLatin1(kind == QMessageBox::No ? "dialog-cancel" : "dialog-ok");
        button->setIcon(QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : QIcon());
    }
}

// The box shows the icon theme's picture for its kind (the fallback theme's where the desktop's
// has none); Qt's own drawing only where no theme has one.
int RunBox(UserDialogs::Icon icon, const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    const BoxIcon boxIcon = BoxIconOf(icon);
    QMessageBox box(boxIcon.kind, caption, text, buttons);
    if (boxIcon.themeName) {
        const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        box.setIconPixmap(ThemePixmap(ThemeIcon(QString::fromLatin1(boxIcon.themeName), boxIcon.fallback), size, box));
    }
    ShowThemeButtonIcons(box);
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void QtUserDialogs::ShowMessage(const QString& text) {
    RunBox(Icon::None, ApplicationTitle(), text, QMessageBox::Ok);
}

bool QtUserDialogs::AskYesNo(const QString& caption, const QString& text, Icon icon) {
    // No owner window: the question also comes up while the main window is hidden in the tray.
    return RunBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

UserDialogs::Answer QtUserDialogs::AskYesNoCancel(const QString& caption, const QString& text, Icon icon) {
    switch (RunBox(icon, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Cancel;
    }
}

void QtUserDialogs::ShowError(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.'))) text += QLatin1Char('.');
    RunBox(Icon::Stop, ApplicationTitle(), text, QMessageBox::Ok);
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
