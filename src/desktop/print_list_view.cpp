#include "desktop/print_list_view.h"

#include <QTreeWidget>
#include <algorithm>

namespace corvane {
namespace {

class ListViewPrinter {
public:
    ListViewPrinter(PrintCanvas& canvas, const std::string& title, const ListViewData& data, bool rowLines,
                    bool columnLines)
        : canvas_(canvas), title_(title), data_(data), rowLines_(rowLines), columnLines_(columnLines),
          count_(std::min(data.columns.size(), kMaxPrintColumns)), visible_(count_), textW_(count_),
          colLeft_(count_ + 1) {}

    void Print() {
        Measure();
        Layout();
        canvas_.BeginJob();
        page_ = 0;
        StartPage();
        const std::size_t rows = data_.rows.size();
        for (std::size_t r = 0; r < rows; ++r) {
            const ListViewRow& row = data_.rows[r];
            // The last row gets no line below it, because the frame closes the table there, and it
            // never opens a new page, which would hold a header and no rows.
            const bool last = r + 1 == rows;
            PrintCell(0, row.caption);
            for (std::size_t j = 0; j < row.subItems.size(); ++j) PrintCell(j + 1, row.subItems[j]);
            y_ += lineH_;
            if (rowLines_ && !last) {
                canvas_.Line(tableLeft_, y_, tableRight_, y_);
                y_ += gap_;
            }
            if (y_ > canvas_.PageHeight() - kPrintMargin && !last) {
                FinishPage();
                StartPage();
            }
        }
        FinishPage();
        canvas_.EndJob();
    }

private:
    void Measure() {
        charW_ = canvas_.TextWidth("N");
        lineH_ = canvas_.TextHeight("N");
        gap_ = lineH_ / 5;
        for (std::size_t i = 0; i < count_; ++i) {
            visible_[i] = data_.columns[i].width > 0;
            // The caption counts towards the width too, so a column of short values still fits its
            // heading.
            textW_[i] = visible_[i] ? canvas_.TextWidth(data_.columns[i].caption) : 0;
        }
        for (const ListViewRow& row : data_.rows) {
            Widen(0, row.caption);
            for (std::size_t j = 0; j < row.subItems.size(); ++j) Widen(j + 1, row.subItems[j]);
        }
    }

    void Widen(std::size_t column, const std::string& text) {
        if (IsVisible(column)) textW_[column] = std::max(textW_[column], canvas_.TextWidth(text));
    }

    bool IsVisible(std::size_t column) const { return column < count_ && visible_[column]; }

    void Layout() {
        int x = kPrintMargin;
        for (std::size_t i = 0; i < count_; ++i) {
            colLeft_[i] = x;
            if (visible_[i]) {
                textW_[i] += charW_;
                x += textW_[i];
            }
        }
        colLeft_[count_] = x;
        // Every cell's text starts charW inside its column and the widest ends on its right
        // edge: the table's right edge keeps charW more, so the last column's text keeps the
        // same margin from the frame as the first.
        if (std::find(visible_.begin(), visible_.end(), true) != visible_.end()) x += charW_;
        if (x > canvas_.PageWidth() - kPrintMargin && canvas_.Orientation() != PrintOrientation::Landscape) {
            canvas_.SetOrientation(PrintOrientation::Landscape);
        }
        const int free = canvas_.PageWidth() - kPrintMargin - x;
        if (free > 0) {
            const int shift = free / 2;
            for (int& left : colLeft_) left += shift;
            tableLeft_ = kPrintMargin + shift;
        } else {
            tableLeft_ = kPrintMargin;
        }
        tableRight_ = tableLeft_ + x - kPrintMargin;
    }

    void StartPage() {
        ++page_;
        y_ = kPrintMargin;
        // The first page comes with BeginJob; only later ones are requested. Their title carries
        // the number, as in "Hosts (2)".
        if (page_ > 1) canvas_.NewPage();
        canvas_.SetBrushColour(kPrintWhite);
        canvas_.SetPenColour(kPrintBlack);
        if (!title_.empty()) {
            const std::string text = page_ == 1 ? title_ : title_ + " (" + std::to_string(page_) + ")";
            canvas_.TextOut(tableLeft_ + (tableRight_ - tableLeft_ - canvas_.TextWidth(text)) / 2, y_, text);
            y_ += lineH_ + gap_;
        }
        tableTop_ = y_;
        // TextOut fills behind the text with the brush colour, so the brush stays silver until the
        // captions are printed and turns white for the rows. The silver pen set below stays for
        // the row and column lines.
        canvas_.SetBrushColour(kPrintSilver);
        canvas_.Rectangle(tableLeft_, tableTop_, tableRight_, tableTop_ + lineH_ + 2 * gap_);
        canvas_.SetPenColour(kPrintSilver);
        y_ = tableTop_ + gap_;
        for (std::size_t i = 0; i < count_; ++i) PrintCell(i, data_.columns[i].caption);
        // With a line of 20 and a gap of 4 the header box is 28 high, and the first row starts at
        // 32, one gap below it.
        y_ += lineH_ + 2 * gap_;
        canvas_.SetBrushColour(kPrintWhite);
    }

    void FinishPage() {
        y_ += gap_;
        canvas_.FrameRectangle(tableLeft_, tableTop_, tableRight_, y_, kPrintBlack);
        if (columnLines_ && count_ >= 2) {
            // Draws the right edge of each visible column but the last in the list, whose edge is
            // the frame: three columns give lines at edges 1 and 2. A hidden column would only
            // repeat the line before it.
            for (std::size_t i = 0; i + 2 <= count_; ++i) {
                if (visible_[i]) canvas_.Line(colLeft_[i + 1], tableTop_, colLeft_[i + 1], y_);
            }
        }
    }

    void PrintCell(std::size_t column, const std::string& text) {
        if (!IsVisible(column)) return;
        int x = 0;
        // Layout made the column one charW_ wider than its widest text. For a column from 100 to
        // 160, charW_ 10 and a text of 50, left starts at 110, right at 100 and centre at 105.
        switch (data_.columns[column].alignment) {
            case ColumnAlignment::Left:
                x = colLeft_[column] + charW_;
                break;
            case ColumnAlignment::Right:
                x = colLeft_[column + 1] - charW_ - canvas_.TextWidth(text);
                break;
            case ColumnAlignment::Center:
                x = colLeft_[column] + (colLeft_[column + 1] - colLeft_[column] - canvas_.TextWidth(text)) / 2;
                break;
        }
        canvas_.TextOut(x, y_, text);
    }

    PrintCanvas& canvas_;
    const std::string& title_;
    const ListViewData& data_;
    const bool rowLines_;
    const bool columnLines_;
    // Must stay declared before the three vectors: members are initialised in declaration order,
    // and their sizes come from it.
    const std::size_t count_;
    std::vector<bool> visible_;
    std::vector<int> textW_;
    std::vector<int> colLeft_;   // count_ + 1 edges; the last is the table's right edge
    int charW_ = 0, lineH_ = 0, gap_ = 0;
    int tableLeft_ = 0, tableRight_ = 0, tableTop_ = 0;
    int y_ = 0;
    int page_ = 0;
};

}  // namespace

void PrintListView(PrintCanvas& printer, const std::string& title, const ListViewData& listView, bool rowLines,
                   bool columnLines) {
    // Layout may switch to landscape, so the orientation is saved before the printer object runs.
    const PrintOrientation saved = printer.Orientation();
    try {
        ListViewPrinter(printer, title, listView, rowLines, columnLines).Print();
    } catch (...) {
        try {
            printer.SetOrientation(saved);
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    printer.SetBrushColour(kPrintWhite);
    printer.SetPenColour(kPrintBlack);
    printer.SetOrientation(saved);
}

ListViewData ListViewFromTree(const QTreeWidget& tree) {
    ListViewData data;
    const int columns = tree.columnCount();
    const QTreeWidgetItem* header = tree.headerItem();
    for (int i = 0; i < columns; ++i) {
        ListViewColumn column;
        column.caption = header ? header->text(i).toStdString() : std::string();
        // Width 0 is how a hidden column is marked; Measure then treats it as not visible.
        column.width = tree.isColumnHidden(i) ? 0 : tree.columnWidth(i);
        const int align = header ? header->textAlignment(i) : 0;
        if (align & Qt::AlignRight) {
            column.alignment = ColumnAlignment::Right;
        } else if (align & Qt::AlignHCenter) {
            column.alignment = ColumnAlignment::Center;
        }
        data.columns.push_back(std::move(column));
    }
    // Takes top-level items only; children are not printed. Column 0 becomes the caption and
    // column i the sub-item i - 1, which Print maps back with j + 1.
    for (int r = 0; r < tree.topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = tree.topLevelItem(r);
        ListViewRow row;
        row.caption = item->text(0).toStdString();
        for (int i = 1; i < columns; ++i) row.subItems.push_back(item->text(i).toStdString());
        data.rows.push_back(std::move(row));
    }
    return data;
}

}  // namespace corvane
