/*
 * Builds the history page and keeps its list and time line filled from the same rows. Buttons only
 * emit signals; the owner of the page does the clearing, undoing and printing, and reports back
 * through ShowRows, Clear and SetClearPending. Printing reads the list as it stands through Rows
 * and the drawn spans through ShownTimeline.
 */
#include "desktop/log_page.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "desktop/history_timeline.h"
#include "desktop/page_widgets.h"
#include "desktop/qt_text.h"

namespace corvane {

LogPage::LogPage(QWidget* parent) : SettingsPage(parent) {
    QVBoxLayout* body = MakePageFrame(*this, "tabLog", Label13, "Label13", QStringLiteral("History Log"));
    Label14 = MakeDescription("Label14", QStringLiteral("IP address history change log."), this);
    body->addWidget(Label14);
    timeline = new HistoryTimeline(this);
    body->addWidget(timeline);
    lvLog = Named(new QTreeWidget(this), "lvLog");
    lvLog->setColumnCount(3);
    lvLog->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Public IP"), QStringLiteral("Local IP")});
    lvLog->setRootIsDecorated(false);
    lvLog->setUniformRowHeights(true);
    lvLog->setAlternatingRowColors(true);
    lvLog->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLog->header()->setStretchLastSection(true);
    FitColumns();
    // The list has the only stretch factor among the widgets added here, so it takes the spare
    // height.
    body->addWidget(lvLog, 1);
    clearedBar = new QWidget(this);
    auto* cleared = new QHBoxLayout(clearedBar);
    cleared->setContentsMargins(0, 0, 0, 0);
    lblCleared = MakeLabel("lblCleared",
                           QStringLiteral("The history log was cleared. It is deleted when this window closes."),
                           clearedBar, true);
    btnUndoClear = MakeButton("btnUndoClear", QStringLiteral("Undo"), clearedBar,
                              QStringLiteral("Bring the cleared history back"));
    cleared->addWidget(lblCleared, 1);
    cleared->addWidget(btnUndoClear);
    // Its room is kept while hidden, so the buttons below do not move when it comes.
    QSizePolicy keep = clearedBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    clearedBar->setSizePolicy(keep);
    // Starts hidden; SetClearPending shows it while a clear can still be undone.
    clearedBar->hide();
    body->addWidget(clearedBar);
    auto* buttons = MakeButtonRow(body);
    btnClearLog = MakeButton("btnClearLog", QStringLiteral("Clear Log"), this);
    btnPrintLog = MakeButton("btnPrintLog", QStringLiteral("Print Log"), this);
    buttons->addWidget(btnClearLog);
    buttons->addWidget(btnPrintLog);
    buttons->addStretch(1);
    connect(btnClearLog, &QPushButton::clicked, this, &LogPage::clearRequested);
    connect(btnPrintLog, &QPushButton::clicked, this, &LogPage::printRequested);
    connect(btnUndoClear, &QPushButton::clicked, this, &LogPage::undoClearRequested);
}

void LogPage::SetClearPending(bool pending) {
    clearedBar->setVisible(pending);
    // Disabled while a clear is pending, so a second one cannot be requested before the first is
    // undone or settled.
    btnClearLog->setEnabled(!pending);
}

void LogPage::ShowRows(const std::vector<StringList>& rows) {
    lvLog->clear();
    QList<QTreeWidgetItem*> items;
    for (const StringList& fields : rows) {
        // The pointer owns the item while its texts are set, so an exception there does not leak
        // it; release then hands it to the list being gathered.
        auto item = std::make_unique<QTreeWidgetItem>();
        for (std::size_t i = 0; i < fields.size(); ++i) item->setText(static_cast<int>(i), ToQString(fields[i]));
        items.append(item.release());
    }
    lvLog->addTopLevelItems(items);   // the list view owns the rows from here
    // Runs after the rows are in, because the widths are measured from the contents.
    FitColumns();
    // Gets all rows, including those whose date cannot be read: these appear in the list but have
    // no span.
    timeline->ShowRows(rows);
}

// Refers to the widget's own data, so the contents change with the next ShowRows or Clear; copy it
// to keep it longer.
const Timeline& LogPage::ShownTimeline() const { return timeline->Current(); }

void LogPage::FitColumns() {
    // The public address of an IPv6 change is up to 39 characters long: its column has room for
    // one from the start, so the table does not change its layout when the first one comes.
    const QString widestAddress = QStringLiteral("0000:0000:0000:0000:0000:0000:0000:0000");
    constexpr int kCellPadding = 16;
    lvLog->resizeColumnToContents(0);
    lvLog->resizeColumnToContents(1);
    const int addressWidth = lvLog->fontMetrics().horizontalAdvance(widestAddress) + kCellPadding;
    // The address column is only ever widened here: if its contents need 300 pixels and the sample
    // address 280, it stays at 300. The third column is left out, as the header stretches the last
    // section.
    lvLog->setColumnWidth(1, std::max(lvLog->columnWidth(1), addressWidth));
}

void LogPage::Clear() {
    lvLog->clear();
    // An empty set of rows empties the time line too, so list and drawing never disagree after a
    // clear.
    timeline->ShowRows({});
}

// Read back from the list itself, so after Clear there are no rows to print.
ListViewData LogPage::Rows() const { return ListViewFromTree(*lvLog); }

}  // namespace corvane
