#pragma once
// Pictures from the desktop's icon theme, so message boxes and dialogs show the icons the rest of
// the desktop shows rather than Qt's own drawings.
#include <QIcon>
#include <QStyle>

class QWidget;

namespace corvane {

// Names the theme to search where the desktop names none (plain X11, a bare Wayland compositor):
// Debian's default, which the package recommends. Call once, after the application object exists.
void UseDesktopIconTheme();

// The theme's icon of this freedesktop name; where no theme has it, the style's own picture.
QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback);

// The icon as a picture of SIZE logical pixels, sharp at the widget's scale.
QPixmap ThemePixmap(const QIcon& icon, int size, const QWidget& widget);

}  // namespace corvane
