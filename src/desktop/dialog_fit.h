#pragma once
// Fixed-size dialogs that still fit their texts: the size the layout needs, at least the
// designed size.
#include <QSize>

class QWidget;

namespace corvane {

// Fixes the dialog at its layout's size hint, grown to at least designed.
void FitToContents(QWidget& dialog, QSize designed);

}  // namespace corvane
