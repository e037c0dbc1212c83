/*
 * Draws a vertical list of tabs and moves through it with the arrow keys. The size hint reserves a
 * box for each tab, and painting fills that box from the stored colours without the widget style,
 * which keeps the captions horizontal. The tab widget installs the bar and passes new colours on
 * to it.
 */
#include "desktop/side_tab_bar.h"

#include <QKeyEvent>
#include <QPainter>

namespace corvane {

SideTabBar::SideTabBar(QWidget* parent) : QTabBar(parent), colours_(ThemeFor(false).tabs) {
    setDrawBase(false);
    setExpanding(false);
    setCursor(Qt::PointingHandCursor);
}

void SideTabBar::SetColours(const TabColours& colours) {
    colours_ = colours;
    update();
}

QSize SideTabBar::tabSizeHint(int index) const {
    const int text = fontMetrics().horizontalAdvance(tabText(index));
    // The 40 covers the 34 pixels that painting takes off the sides (4 + 6, then 18 + 6) and
    // leaves 6 for the wider bold of a selected caption. A caption of 60 gets 132, one of 120 gets
    // 160.
    return {qMax(132, text + 40), 40};
}

void SideTabBar::paintEvent(QPaintEvent*) {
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

void SideTabBar::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    if (step == 0 || event->modifiers() != Qt::NoModifier) {
        QTabBar::keyPressEvent(event);
        return;
    }
    // Stops at either end without wrapping; with no visible and enabled tab further on, the
    // selection stays.
    for (int i = currentIndex() + step; i >= 0 && i < count(); i += step) {
        if (isTabVisible(i) && isTabEnabled(i)) {
            setCurrentIndex(i);
            break;
        }
    }
    // Accepted even when nothing moved, so the key does not travel on to the parent widget.
    event->accept();
}

SideTabWidget::SideTabWidget(QWidget* parent) : QTabWidget(parent), bar_(new SideTabBar(this)) {
    // Installed before any page is added, as QTabWidget requires.
    setTabBar(bar_);
    setTabPosition(QTabWidget::West);
    setDocumentMode(true);
}

void SideTabWidget::SetColours(const TabColours& colours) { bar_->SetColours(colours); }

}  // namespace corvane
