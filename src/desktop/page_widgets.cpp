/*
 * Creates the pages' controls and layouts with shared names, spacing and style properties. Widgets
 * belong to the parent passed in, and the grids and rows to the body layout they are added to, so
 * callers delete none of them.
 */
#include "desktop/page_widgets.h"

#include <QFrame>

namespace corvane {

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent, bool wordWrap) {
    auto* label = Named(new QLabel(text, parent), name);
    label->setWordWrap(wordWrap);
    return label;
}

QLabel* MakeDescription(const char* name, const QString& text, QWidget* parent) {
    auto* label = MakeLabel(name, text, parent, true);
    // A dynamic property that a style sheet can select on, which sets descriptions apart from
    // other labels.
    label->setProperty("role", "description");
    return label;
}

QLineEdit* MakeEdit(const char* name, QWidget* parent, const QString& hint, const QString& text) {
    auto* edit = Named(new QLineEdit(text, parent), name);
    if (!hint.isEmpty()) edit->setToolTip(hint);
    return edit;
}

QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent, const QString& hint) {
    auto* button = Named(new QPushButton(text, parent), name);
    // Inside a QDialog push buttons are auto-default, and Enter could then press one the user did
    // not mean.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

QVBoxLayout* MakePageFrame(QWidget& page, const char* name, QLabel*& heading, const char* headingName,
                           const QString& headingText) {
    page.setObjectName(QString::fromLatin1(name));
    page.setProperty("page", true);
    // A QWidget subclass does not paint a style sheet's background by itself; this attribute makes
    // Qt draw it.
    page.setAttribute(Qt::WA_StyledBackground, true);
    // Installs itself as the page's layout, so the page must not have one yet.
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QFrame(&page);
    header->setObjectName(QStringLiteral("pageHeader"));
    header->setFixedHeight(44);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 0, 14, 0);
    // Sets the caller's own pointer through the reference; the label is a child of the header
    // strip and goes with the page.
    heading = MakeLabel(headingName, headingText, header);
    headerLayout->addWidget(heading);
    layout->addWidget(header);
    return layout;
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

}  // namespace corvane
