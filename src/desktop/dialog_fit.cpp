#include "desktop/dialog_fit.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace corvane {

void FitToContents(QWidget& dialog, QSize designed) {
    QSize size = dialog.sizeHint();
    // A word-wrapped text needs the height that goes with the width it really gets.
    if (QLayout* layout = dialog.layout(); layout && layout->hasHeightForWidth()) {
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(std::max(size.width(), designed.width()))));
    }
    dialog.setFixedSize(size.expandedTo(designed));
}

}  // namespace corvane
