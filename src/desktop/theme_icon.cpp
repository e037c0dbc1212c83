#include "desktop/theme_icon.h"

#include <QApplication>
#include <QStandardPaths>
#include <QWidget>

namespace corvane {

namespace {
const QString kFallbackTheme = QStringLiteral("Adwaita");
}  // namespace

void UseDesktopIconTheme() {
    // Searched after the desktop's theme and its parents (X11 without a desktop names hicolor).
    QIcon::setFallbackThemeName(kFallbackTheme);
    // A platform without any desktop theme (offscreen, minimal) names no theme and searches only
    // Qt's resources: give it the freedesktop icon folders and the fallback as its theme.
    if (!QIcon::themeName().isEmpty()) return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder)) paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(kFallbackTheme);
}

QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback) {
    // Only a theme that really has the icon counts: fromTheme would otherwise give an empty one.
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(fallback);
}

QPixmap ThemePixmap(const QIcon& icon, int size, const QWidget& widget) {
    return icon.pixmap(QSize(size, size), widget.devicePixelRatioF());
}

}  // namespace corvane
