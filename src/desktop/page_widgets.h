#pragma once
// The building blocks of the main window's pages: controls with their object names, and a
// page's frame (a heading strip, then the body).
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace corvane {

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent, bool wordWrap = false);
// A wrapped paragraph under a page's heading.
QLabel* MakeDescription(const char* name, const QString& text, QWidget* parent);
QLineEdit* MakeEdit(const char* name, QWidget* parent, const QString& hint = {}, const QString& text = {});
QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent, const QString& hint = {});

// Lays out `page` as a card with a header strip holding the heading label; returns the body
// layout that the page's controls go into.
QVBoxLayout* MakePageFrame(QWidget& page, const char* name, QLabel*& heading, const char* headingName,
                           const QString& headingText);
QGridLayout* MakeGrid(QVBoxLayout* body);
QHBoxLayout* MakeButtonRow(QVBoxLayout* body);

}  // namespace corvane
