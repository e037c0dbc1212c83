#pragma once
// The main window's page list: tabs on the left with horizontal captions, a quiet side
// navigation painted in the window theme's colours.
#include <QTabBar>
#include <QTabWidget>

#include "desktop/window_theme.h"

namespace corvane {

class SideTabBar : public QTabBar {
public:
    explicit SideTabBar(QWidget* parent = nullptr);
    void SetColours(const TabColours& colours);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    // Up and Down move through the list as it is drawn, skipping hidden pages.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TabColours colours_;
};

class SideTabWidget : public QTabWidget {
public:
    explicit SideTabWidget(QWidget* parent = nullptr);
    void SetColours(const TabColours& colours);

private:
    SideTabBar* bar_;
};

}  // namespace corvane
