#pragma once
// Prints a report-style list view as a paged table: a title, a grey header row on every page,
// a frame, optional lines between rows and between columns. All lengths are the printer's own
// device units; margins are 200 units.
//
// Limits: at most the first 31 columns are printed; further columns are treated like hidden
// ones (not measured, not printed, no room). Sub-items beyond the last column are ignored.
#include <cstddef>
#include <string>
#include <vector>

#include "desktop/print_canvas.h"

class QTreeWidget;

namespace corvane {

enum class ColumnAlignment { Left, Right, Center };

struct ListViewColumn {
    std::string caption;
    int width = 0;   // 0: hidden
    ColumnAlignment alignment = ColumnAlignment::Left;
};

struct ListViewRow {
    std::string caption;                 // shown in column 0
    std::vector<std::string> subItems;   // sub-item j is shown in column j + 1
};

struct ListViewData {
    std::vector<ListViewColumn> columns;
    std::vector<ListViewRow> rows;
};

inline constexpr std::size_t kMaxPrintColumns = 31;
inline constexpr int kPrintMargin = 200;

// Runs one print job of its own. The printer's orientation is switched to landscape when the
// table is wider than the page between the margins, and given back afterwards (also when the
// job fails). Failures of the printer are passed on as thrown.
void PrintListView(PrintCanvas& printer, const std::string& title, const ListViewData& listView, bool rowLines,
                   bool columnLines);

// The columns (caption, width, alignment; a hidden column has width 0) and the rows of a tree
// widget used as a list view: column 0 of each top-level item is the caption, the others are
// its sub-items.
ListViewData ListViewFromTree(const QTreeWidget& tree);

}  // namespace corvane
