#pragma once
// The main window's colours, light or dark after the desktop's palette, so that no text ends
// up light on light or dark on dark when the desktop runs a dark colour scheme.
#include <QColor>
#include <QString>

class QPalette;
class QWidget;

namespace corvane {

// A dark colour scheme: the window background is darker than mid-grey.
bool IsDarkPalette(const QPalette& palette);

struct TabColours {
    QColor selectedBackground, border, accent, selectedText, text, focus;
};

struct WindowTheme {
    bool dark = false;
    QString styleSheet;
    TabColours tabs;
};

const WindowTheme& ThemeFor(bool dark);

// A dialog with a fixed background of its own (the About dialog's white, the error dialog's
// light blue-grey) keeps dark text whatever the desktop's scheme.
void KeepTextDarkOn(QWidget& widget, const QColor& background);

}  // namespace corvane
