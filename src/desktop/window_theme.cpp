/*
 * Makes the light and the dark look of the windows from one style sheet template and two tables of
 * values. MakeTheme fills the template from the scheme's table and adds the tab colours, which are
 * given as QColor values outside the sheet. ThemeFor keeps both finished themes and hands out
 * references to them. IsDarkPalette tells a dark palette from a light one, and KeepTextDarkOn uses
 * it to keep text readable on a background of the caller's choice.
 */
#include "desktop/window_theme.h"

#include <QPalette>
#include <QWidget>
#include <map>

namespace corvane {

namespace {

// @name@ stands for a colour of the scheme.
const char* const kStyleSheet = R"(
QMainWindow, QWidget#centralArea { background: @window@; }
QFrame#appBar { background: transparent; }
QLabel#appTitle { color: @title@; font-size: 17px; font-weight: 600; }
QWidget[page="true"] { background: @page@; border: 1px solid @pageBorder@; border-radius: 10px; }
QWidget[page="true"] QLabel, QWidget[page="true"] QCheckBox { color: @text@; }
QFrame#pageHeader { border: none; border-radius: 8px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #3730a3, stop:1 #0f9f95); }
QFrame#pageHeader QLabel { color: #ffffff; font-size: 15px; font-weight: 600; background: transparent; }
QWidget[page="true"] QLabel[role="description"] { color: @description@; }
QWidget[page="true"] QCheckBox:disabled { color: @disabledText@; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid @boxBorder@; border-radius: 4px;
    background: @edit@; }
QCheckBox::indicator:hover { border-color: @focusBorder@; }
QCheckBox::indicator:focus { border: 1px solid @focusBorder@; background: @focusFill@; }
QCheckBox::indicator:checked { border-color: @accent@; background: @accent@; image: url(:/corvane/check.svg); }
QCheckBox::indicator:checked:focus { border-color: @checkedFocus@; background: @checkedFocus@; }
QCheckBox::indicator:disabled { border-color: @disabledBorder@; background: @disabled@; }
QCheckBox::indicator:checked:disabled { background: @disabledText@; border-color: @disabledText@; }
QFrame#statusCard { background: @card@; border: 1px solid @cardBorder@; border-radius: 8px; }
QFrame#statusCard QLabel { background: transparent; color: @text@; }
QLineEdit { padding: 4px 6px; border: 1px solid @editBorder@; border-radius: 5px; background: @edit@;
    color: @text@; lineedit-password-character: 42; }
QLineEdit:focus { border-color: @focusBorder@; }
QPlainTextEdit, QListWidget, QTreeWidget { border: 1px solid @editBorder@; border-radius: 5px; background: @edit@;
    color: @text@; }
QPlainTextEdit:focus, QListWidget:focus, QTreeWidget:focus { border-color: @focusBorder@; }
QComboBox { padding: 3px 6px; border: 1px solid @editBorder@; border-radius: 5px; background: @edit@; color: @text@; }
QComboBox:focus { border-color: @focusBorder@; }
QComboBox:disabled { background: @disabled@; color: @disabledText@; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px; border: none; }
QComboBox::down-arrow { image: url(:/corvane/@arrow@); width: 10px; height: 10px; }
QComboBox QAbstractItemView { background: @edit@; color: @text@; selection-background-color: @accent@;
    selection-color: #ffffff; }
QLineEdit:disabled { background: @disabled@; color: @disabledText@; }
QPushButton { padding: 5px 16px; border: 1px solid @editBorder@; border-radius: 6px; background: @button@;
    color: @text@; min-width: 64px; }
QPushButton:hover { background: @buttonHover@; border-color: @buttonHoverBorder@; }
QPushButton:pressed { background: @buttonPressed@; }
QPushButton:default { background: @default@; border-color: @default@; color: #ffffff; }
QPushButton:default:hover { background: @defaultHover@; }
QPushButton:focus { border-color: @focusBorder@; background: @focusFill@; }
QPushButton:default:focus { border-color: @focusBorder@; background: @default@; }
QPushButton:disabled { background: @disabled@; color: @disabledText@; border-color: @disabledBorder@; }
QToolButton#AdvGlowButton4 { border: none; border-radius: 16px; padding: 4px; }
QToolButton#AdvGlowButton4:hover { background: @helpHover@; }
QToolButton#AdvGlowButton4:focus { border: 1px solid @focusBorder@; }
QToolButton#AdvGlowButton4::menu-indicator { image: none; width: 0px; }
QTreeWidget::item { padding: 3px 2px; }
)";

using Scheme = std::map<QString, QString>;

// The keys are the names between the @ signs of the template. A name used there needs an entry in
// both tables, or its placeholder stays in the finished sheet as plain text. The entry "arrow" is
// a picture's file name and not a colour; it completes a resource path in the sheet.
const Scheme kLight = {
    {"window", "#eef1f7"},       {"title", "#1e1b4b"},         {"page", "#ffffff"},
    {"pageBorder", "#dbe0ea"},   {"text", "#111827"},          {"description", "#4b5563"},
    {"card", "#f6f8fc"},         {"cardBorder", "#e1e6ef"},    {"editBorder", "#878fa0"},
    {"edit", "#ffffff"},         {"focusBorder", "#0f9f95"},   {"disabled", "#f1f3f7"},
    {"disabledText", "#8a93a3"}, {"disabledBorder", "#dde2ea"}, {"button", "#ffffff"},
    {"buttonHover", "#eef2fb"},  {"buttonHoverBorder", "#9aa5c4"}, {"buttonPressed", "#e0e6f5"},
    {"default", "#3730a3"},      {"defaultHover", "#4338ca"},  {"helpHover", "#dfe4f1"},
    {"boxBorder", "#7b8494"},    {"accent", "#0f9f95"},        {"focusFill", "#e6f6f4"},
    {"checkedFocus", "#0b6e68"}, {"arrow", "arrow-down-dark.svg"},
};

// Holds the same keys as the light table. "checkedFocus" has to differ from "accent", because the
// fill is what tells a focused checked box from an unfocused one: here it is brighter than the
// accent, in the light table darker.
const Scheme kDark = {
    {"window", "#16181f"},       {"title", "#e0e7ff"},         {"page", "#22252e"},
    {"pageBorder", "#363b47"},   {"text", "#e5e7eb"},          {"description", "#b4bccb"},
    {"card", "#2a2e39"},         {"cardBorder", "#3c4250"},    {"editBorder", "#6e7689"},
    {"edit", "#1a1c23"},         {"focusBorder", "#2dd4bf"},   {"disabled", "#2a2d36"},
    {"disabledText", "#7d8596"}, {"disabledBorder", "#3a3f4a"}, {"button", "#2f3441"},
    {"buttonHover", "#3a4152"},  {"buttonHoverBorder", "#667089"}, {"buttonPressed", "#444c60"},
    {"default", "#4f46e5"},      {"defaultHover", "#6366f1"},  {"helpHover", "#363b47"},
    {"boxBorder", "#8b93a5"},    {"accent", "#0f9f95"},        {"focusFill", "#1f3b3c"},
    {"checkedFocus", "#2dd4bf"}, {"arrow", "arrow-down-light.svg"},
};

// The @ on both sides keeps names apart that begin alike: "edit" replaces @edit@ but leaves
// @editBorder@ for its own entry. No value contains an @, so the order of the replacements does
// not matter.
QString StyleSheetFor(const Scheme& scheme) {
    QString sheet = QString::fromLatin1(kStyleSheet);
    for (const auto& [name, colour] : scheme) sheet.replace(QLatin1Char('@') + name + QLatin1Char('@'), colour);
    return sheet;
}

WindowTheme MakeTheme(bool dark) {
    WindowTheme theme;
    theme.dark = dark;
    theme.styleSheet = StyleSheetFor(dark ? kDark : kLight);
    // The colours are filled in by position, so their order has to follow the members of `tabs`.
    // In both schemes the first three equal the table's "page", "pageBorder" and "focusBorder"
    // (dark: #22252e, #363b47, #2dd4bf); a change to one of those in the table has to be repeated
    // here, or the tabs no longer match the page.
    if (dark)
        theme.tabs = {QColor(0x22, 0x25, 0x2e), QColor(0x36, 0x3b, 0x47), QColor(0x2d, 0xd4, 0xbf),
                      QColor(0xc7, 0xd2, 0xfe), QColor(0xb4, 0xbc, 0xcb), QColor(0x81, 0x8c, 0xf8)};
    else
        theme.tabs = {QColor(Qt::white),         QColor(0xdb, 0xe0, 0xea), QColor(0x0f, 0x9f, 0x95),
                      QColor(0x31, 0x2e, 0x81),  QColor(0x47, 0x55, 0x69), QColor(0x3b, 0x4c, 0xca)};
    return theme;
}

}  // namespace

// Lightness runs from 0 to 255 and is the mean of the largest and smallest colour component. The
// dark scheme's #16181f gives (31 + 22) / 2, about 26, and is dark; the light scheme's #eef1f7
// gives about 242. Exactly 128 counts as light.
bool IsDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

// The first call builds both themes, whichever is asked for. They then live until the program
// ends, so a caller may keep the reference, and switching between them costs no new replacement of
// the placeholders.
const WindowTheme& ThemeFor(bool dark) {
    static const WindowTheme light = MakeTheme(false);
    static const WindowTheme darkTheme = MakeTheme(true);
    return dark ? darkTheme : light;
}

// `background` has to be a light colour: the text colour is not derived from it. A widget whose
// palette is already light keeps its other colours, and only the window colour changes.
void KeepTextDarkOn(QWidget& widget, const QColor& background) {
    // The desktop's dark scheme has light text, meant for its own dark background: take a light
    // palette instead.
    QPalette palette = IsDarkPalette(widget.palette()) ? QPalette(QColor(0xef, 0xef, 0xef)) : widget.palette();
    // Set after the palette is chosen, because a palette built from one colour takes its window
    // colour from that too, here #efefef; Qt computes dark text for so light a colour.
    palette.setColor(QPalette::Window, background);
    widget.setPalette(palette);
}

}  // namespace corvane
