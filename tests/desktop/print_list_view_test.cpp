// List-view printing: layout rules against a recording canvas, and one real print to PDF.
#include <QPrinter>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "desktop/print_list_view.h"
#include "desktop/qt_print_canvas.h"
#include "support/test_support.h"

using namespace corvane;

namespace {

// Every character is 10 units wide ("N" too, so charW = 10); every text is 50 high (gap = 10).
constexpr int kCharW = 10;
constexpr int kLineH = 50;
constexpr int kGap = 10;

struct Op {
    enum Kind { Text, Line, Rect, Frame, NewPage, Begin, End } kind = Text;
    int page = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string text;
    PrintColour pen = 0;
    PrintColour brush = 0;
};

class RecordingCanvas : public PrintCanvas {
public:
    RecordingCanvas(int portraitWidth, int portraitHeight, PrintOrientation start = PrintOrientation::Portrait)
        : w_(portraitWidth), h_(portraitHeight), orientation_(start) {}

    std::vector<Op> ops;
    std::vector<PrintOrientation> orientationCalls;
    std::vector<int> widthsMeasured;
    bool failOnNewPage = false;
    int orientationChangesInJob = 0;

    int PageWidth() const override { return orientation_ == PrintOrientation::Portrait ? w_ : h_; }
    int PageHeight() const override { return orientation_ == PrintOrientation::Portrait ? h_ : w_; }
    int TextWidth(const std::string& text) const override { return kCharW * static_cast<int>(text.size()); }
    int TextHeight(const std::string&) const override { return kLineH; }
    void TextOut(int x, int y, const std::string& text) override { Add(Op::Text, x, y, 0, 0, text); }
    void Line(int x1, int y1, int x2, int y2) override { Add(Op::Line, x1, y1, x2, y2); }
    void Rectangle(int l, int t, int r, int b) override { Add(Op::Rect, l, t, r, b); }
    void FrameRectangle(int l, int t, int r, int b, PrintColour colour) override {
        Add(Op::Frame, l, t, r, b);
        ops.back().pen = colour;   // the frame's own colour
    }
    void SetPenColour(PrintColour c) override { pen_ = c; }
    void SetBrushColour(PrintColour c) override { brush_ = c; }
    PrintOrientation Orientation() const override { return orientation_; }
    void SetOrientation(PrintOrientation o) override {
        if (inJob_) ++orientationChangesInJob;
        orientation_ = o;
        orientationCalls.push_back(o);
    }
    void BeginJob() override {
        inJob_ = true;
        page_ = 1;
        Add(Op::Begin);
    }
    void NewPage() override {
        if (failOnNewPage) throw CorvaneError("the printer is out of paper");
        ++page_;
        Add(Op::NewPage);
    }
    void EndJob() override {
        inJob_ = false;
        Add(Op::End);
    }

    PrintColour pen() const { return pen_; }
    PrintColour brush() const { return brush_; }

    std::vector<Op> Of(Op::Kind kind) const {
        std::vector<Op> result;
        std::copy_if(ops.begin(), ops.end(), std::back_inserter(result), [kind](const Op& o) { return o.kind == kind; });
        return result;
    }
    const Op* FindText(const std::string& text, int page = 0) const {
        for (const Op& o : ops)
            if (o.kind == Op::Text && o.text == text && (page == 0 || o.page == page)) return &o;
        return nullptr;
    }

private:
    void Add(Op::Kind kind, int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0, std::string text = {}) {
        Op op;
        op.kind = kind;
        op.x1 = x1;
        op.y1 = y1;
        op.x2 = x2;
        op.y2 = y2;
        op.text = std::move(text);
        op.page = page_;
        op.pen = pen_;
        op.brush = brush_;
        ops.push_back(std::move(op));
    }
    int w_, h_;
    PrintOrientation orientation_;
    PrintColour pen_ = 0x123456;
    PrintColour brush_ = 0x654321;
    bool inJob_ = false;
    int page_ = 0;
};

ListViewData LogView(const std::vector<std::vector<std::string>>& rows) {
    ListViewData data;
    data.columns = {{"Date", 153, ColumnAlignment::Left},
                    {"Public IP", 153, ColumnAlignment::Left},
                    {"Local IP", 153, ColumnAlignment::Left}};
    for (const auto& r : rows) data.rows.push_back({r.at(0), {r.begin() + 1, r.end()}});
    return data;
}

}  // namespace

class PrintListViewTest : public QObject {
    Q_OBJECT
private slots:
    void columnsAreTheWidestTextPlusCharWAndTextStartsCharWIn();
    void theLastColumnKeepsItsMarginFromTheFrame();
    void alignmentPlacesTheText_data();
    void alignmentPlacesTheText();
    void aTableThatFitsIsCentred_data();
    void aTableThatFitsIsCentred();
    void orientation_data();
    void orientation();
    void pageBreaksAndTheSecondPagesTitle();
    void linesOnlyWhenAsked();
    void aZeroWidthColumnTakesNoRoomAndIsNotPrinted();
    void anEmptyListPrintsOnePageWithTitleHeaderAndFrame();
    void anEmptyTitlePrintsNoTitleLine();
    void onlyThe31FirstColumnsArePrinted();
    void aFailingPrinterStopsAndTheOrientationComesBack();
    void treeWidgetGivesColumnsAndRows();
    void realPrintToPdfShowsTitleHeaderAndRows();
};

void PrintListViewTest::columnsAreTheWidestTextPlusCharWAndTextStartsCharWIn() {
    // Widest date: 21 characters = 210 units (D); widest public: 11; local: "Local IP" (8) vs 12.
    const ListViewData data = LogView({{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
                                       {"1/1/2015", "10.0.0.1", "No"}});
    RecordingCanvas canvas(2000, 3000);
    PrintListView(canvas, "T", data, false, false);

    const int d = 210;
    const int total = (d + kCharW) + (110 + kCharW) + (120 + kCharW);
    const int shift = (2000 - 200 - (200 + total + kCharW)) / 2;   // the frame keeps charW after the last column
    const int col0 = 200 + shift;
    const Op* date = canvas.FindText("12/14/2014 3:07:09 PM");
    QVERIFY(date);
    QCOMPARE(date->x1, col0 + kCharW);
    const Op* publicIp = canvas.FindText("203.0.113.5");
    QVERIFY(publicIp);
    QCOMPARE(publicIp->x1, col0 + d + kCharW + kCharW);   // column 1 starts D + charW after column 0
    const Op* localHeader = canvas.FindText("Local IP");
    QVERIFY(localHeader);
    QCOMPARE(localHeader->x1, col0 + (d + kCharW) + (110 + kCharW) + kCharW);
    const auto frames = canvas.Of(Op::Frame);
    QCOMPARE(frames.size(), size_t(1));
    QCOMPARE(frames[0].x1, col0);
    QCOMPARE(frames[0].x2, col0 + total + kCharW);
}

// The last column's widest text ends charW before the frame, as the first column's starts charW
// after it: no text touches the border.
void PrintListViewTest::theLastColumnKeepsItsMarginFromTheFrame() {
    const std::string widestLocal = "2001:db8:85a3::8a2e:370:7334";
    const ListViewData data = LogView({{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
                                       {"1/1/2015", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", widestLocal}});
    for (const int pageWidth : {2000, 900}) {   // in portrait, and switched to landscape
        RecordingCanvas canvas(pageWidth, 3000);
        PrintListView(canvas, "Corvane - IP Address Change Log", data, false, false);
        const Op frame = canvas.Of(Op::Frame).at(0);
        const Op* first = canvas.FindText("12/14/2014 3:07:09 PM");
        const Op* last = canvas.FindText(widestLocal);
        QVERIFY(first && last);
        QCOMPARE(first->x1 - frame.x1, kCharW);
        QCOMPARE(frame.x2 - (last->x1 + kCharW * int(widestLocal.size())), kCharW);
        QCOMPARE(canvas.Of(Op::Rect).at(0).x2, frame.x2);   // the header box as wide as the frame
    }
}

void PrintListViewTest::alignmentPlacesTheText_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("expectedOffset");   // from the column's left edge; column is 60 + 10 wide
    // Column text "abcdef" (60) is the widest; the cell "ab" is 20 wide.
    QTest::newRow("left") << int(ColumnAlignment::Left) << kCharW;
    QTest::newRow("right") << int(ColumnAlignment::Right) << (70 - kCharW - 20);
    QTest::newRow("centre") << int(ColumnAlignment::Center) << (70 - 20) / 2;
}

void PrintListViewTest::alignmentPlacesTheText() {
    QFETCH(int, alignment);
    QFETCH(int, expectedOffset);
    ListViewData data;
    data.columns = {{"abcdef", 50, static_cast<ColumnAlignment>(alignment)}};
    data.rows = {{"ab", {}}};
    RecordingCanvas canvas(1000, 2000);
    PrintListView(canvas, "", data, false, false);
    const int left = canvas.Of(Op::Frame).at(0).x1;
    QCOMPARE(canvas.FindText("ab")->x1, left + expectedOffset);
}

void PrintListViewTest::aTableThatFitsIsCentred_data() {
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("expectedLeft");
    // One column "abc" = 30 + 10 = 40 wide and the margin after it, so x = 250.
    QTest::newRow("even free space") << 1000 << 200 + (1000 - 200 - 250) / 2;
    QTest::newRow("odd free space drops the half unit") << 1001 << 200 + 275;
    QTest::newRow("exactly full: no shift") << 450 << 200;
    QTest::newRow("one unit free: shift 0") << 451 << 200;
}

void PrintListViewTest::aTableThatFitsIsCentred() {
    QFETCH(int, pageWidth);
    QFETCH(int, expectedLeft);
    ListViewData data;
    data.columns = {{"abc", 10, ColumnAlignment::Left}};
    RecordingCanvas canvas(pageWidth, 2000);
    PrintListView(canvas, "", data, false, false);
    const Op frame = canvas.Of(Op::Frame).at(0);
    QCOMPARE(frame.x1, expectedLeft);
    QCOMPARE(frame.x2, expectedLeft + 50);
    QVERIFY(canvas.orientationCalls.size() <= 1);   // only the restore
}

void PrintListViewTest::orientation_data() {
    QTest::addColumn<int>("portraitWidth");
    QTest::addColumn<int>("portraitHeight");
    QTest::addColumn<bool>("startLandscape");
    QTest::addColumn<bool>("printedLandscape");
    QTest::addColumn<int>("expectedLeft");
    // The table: one column of 60 characters = 600 + 10, and the margin after it, so x = 820.
    QTest::newRow("fits in portrait exactly (strict comparison)") << 1020 << 2000 << false << false << 200;
    QTest::newRow("one unit too wide switches to landscape") << 1019 << 2000 << false << true
                                                             << 200 + (2000 - 200 - 820) / 2;
    QTest::newRow("too wide even in landscape starts at the margin") << 500 << 900 << false << true << 200;
    QTest::newRow("already landscape stays") << 2000 << 1000 << true << true << 200;
}

void PrintListViewTest::orientation() {
    QFETCH(int, portraitWidth);
    QFETCH(int, portraitHeight);
    QFETCH(bool, startLandscape);
    QFETCH(bool, printedLandscape);
    QFETCH(int, expectedLeft);
    ListViewData data;
    data.columns = {{std::string(60, 'w'), 1, ColumnAlignment::Left}};
    data.rows = {{"row", {}}};
    const PrintOrientation start = startLandscape ? PrintOrientation::Landscape : PrintOrientation::Portrait;
    RecordingCanvas canvas(portraitWidth, portraitHeight, start);
    PrintListView(canvas, "", data, false, false);

    QCOMPARE(canvas.Orientation(), start);   // given back, after the job
    QCOMPARE(canvas.orientationChangesInJob, 0);
    QVERIFY(!canvas.orientationCalls.empty());
    QCOMPARE(canvas.orientationCalls.back(), start);
    const bool switched = canvas.orientationCalls.size() == 2;
    QCOMPARE(switched, printedLandscape && !startLandscape);
    if (switched) QCOMPARE(canvas.orientationCalls.front(), PrintOrientation::Landscape);
    QCOMPARE(canvas.Of(Op::Frame).at(0).x1, expectedLeft);
    QCOMPARE(canvas.pen(), kPrintBlack);
    QCOMPARE(canvas.brush(), kPrintWhite);
}

void PrintListViewTest::pageBreaksAndTheSecondPagesTitle() {
    // Title at 200; tableTop = 260; rows start at 340; after row k, Y = 340 + 50k.
    // Page height 640: the limit is 440, reached exactly by row 2 (no break), passed by row 3.
    struct Case {
        int rows;
        int expectedPages;
    };
    for (const Case c : {Case{3, 1}, Case{4, 2}, Case{7, 3}}) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < c.rows; ++i) rows.push_back({"d" + std::to_string(i), "p", "l"});
        RecordingCanvas canvas(2000, 640);
        const std::string title = "Corvane - IP Address Change Log";
        PrintListView(canvas, title, LogView(rows), false, false);

        QCOMPARE(int(canvas.Of(Op::NewPage).size()), c.expectedPages - 1);
        QCOMPARE(int(canvas.Of(Op::Frame).size()), c.expectedPages);
        QCOMPARE(int(canvas.Of(Op::Rect).size()), c.expectedPages);
        QVERIFY(canvas.FindText(title, 1));
        for (int page = 2; page <= c.expectedPages; ++page) {
            const Op* t = canvas.FindText(title + " (" + std::to_string(page) + ")", page);
            QVERIFY2(t, ("no title on page " + std::to_string(page)).c_str());
            QCOMPARE(t->y1, 200);
            QVERIFY(canvas.FindText("Public IP", page));   // each page has its header row
        }
        if (c.rows == 4) {
            QCOMPARE(canvas.FindText("d2")->page, 1);
            const Op* fourth = canvas.FindText("d3");
            QCOMPARE(fourth->page, 2);
            QCOMPARE(fourth->y1, 340);
            // Page 1's frame closes one gap below its last row.
            const auto frames = canvas.Of(Op::Frame);
            QCOMPARE(frames[0].y1, 260);
            QCOMPARE(frames[0].y2, 490 + kGap);
            QCOMPARE(frames[1].y2, 390 + kGap);
        }
        QCOMPARE(canvas.Of(Op::Begin).size(), size_t(1));
        QCOMPARE(canvas.Of(Op::End).size(), size_t(1));
        QCOMPARE(canvas.ops.back().kind, Op::End);
    }
}

void PrintListViewTest::linesOnlyWhenAsked() {
    const ListViewData data = LogView({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
    {
        RecordingCanvas canvas(2000, 3000);
        PrintListView(canvas, "T", data, false, false);
        QVERIFY(canvas.Of(Op::Line).empty());
        QCOMPARE(canvas.Of(Op::Rect).size(), size_t(1));
        QCOMPARE(canvas.Of(Op::Frame).size(), size_t(1));
        QCOMPARE(canvas.Of(Op::Frame)[0].pen, kPrintBlack);
        // Header box: silver fill, black outline; header texts on silver, the rest on white.
        const Op box = canvas.Of(Op::Rect)[0];
        QCOMPARE(box.brush, kPrintSilver);
        QCOMPARE(box.pen, kPrintBlack);
        QCOMPARE(box.y2 - box.y1, kLineH + 2 * kGap);
        QCOMPARE(canvas.FindText("Date")->brush, kPrintSilver);
        QCOMPARE(canvas.FindText("T")->brush, kPrintWhite);
        QCOMPARE(canvas.FindText("e")->brush, kPrintWhite);
        QCOMPARE(canvas.FindText("e")->y1 - canvas.FindText("b")->y1, kLineH);
    }
    {
        RecordingCanvas canvas(2000, 3000);
        PrintListView(canvas, "T", data, true, true);
        const auto lines = canvas.Of(Op::Line);
        // Two lines between three rows, two between three columns, all silver.
        QCOMPARE(lines.size(), size_t(4));
        QCOMPARE(lines[0].y1, lines[0].y2);
        QCOMPARE(lines[2].x1, lines[2].x2);
        for (const Op& l : lines) QCOMPARE(l.pen, kPrintSilver);
        QCOMPARE(canvas.FindText("e")->y1 - canvas.FindText("b")->y1, kLineH + kGap);
    }
}

void PrintListViewTest::aZeroWidthColumnTakesNoRoomAndIsNotPrinted() {
    ListViewData data;
    data.columns = {{"Date", 153, ColumnAlignment::Left},
                    {"Hidden", 0, ColumnAlignment::Left},
                    {"Local", 153, ColumnAlignment::Left}};
    data.rows = {{"d1", {"a very long hidden text", "l1"}}};
    RecordingCanvas canvas(2000, 3000);
    PrintListView(canvas, "", data, true, true);
    QVERIFY(!canvas.FindText("Hidden"));
    QVERIFY(!canvas.FindText("a very long hidden text"));
    const Op frame = canvas.Of(Op::Frame).at(0);
    QCOMPARE(frame.x2 - frame.x1, (40 + kCharW) + (50 + kCharW) + kCharW);
    QCOMPARE(canvas.FindText("l1")->x1, frame.x1 + 50 + kCharW);
    // Column lines: after column 0 only (the hidden column draws none).
    QCOMPARE(canvas.Of(Op::Line).size(), size_t(1));
}

void PrintListViewTest::anEmptyListPrintsOnePageWithTitleHeaderAndFrame() {
    RecordingCanvas canvas(2000, 3000);
    PrintListView(canvas, "Title", LogView({}), false, false);
    QVERIFY(canvas.FindText("Title"));
    QVERIFY(canvas.FindText("Date"));
    QCOMPARE(canvas.Of(Op::NewPage).size(), size_t(0));
    QCOMPARE(canvas.Of(Op::Rect).size(), size_t(1));
    const Op frame = canvas.Of(Op::Frame).at(0);
    QCOMPARE(frame.y1, 260);
    QCOMPARE(frame.y2, 260 + kGap + kLineH + 2 * kGap + kGap);   // closed just below the header
    QCOMPARE(canvas.Of(Op::Text).size(), size_t(4));
}

void PrintListViewTest::anEmptyTitlePrintsNoTitleLine() {
    RecordingCanvas canvas(2000, 3000);
    PrintListView(canvas, "", LogView({{"a", "b", "c"}}), false, false);
    QCOMPARE(canvas.Of(Op::Rect).at(0).y1, 200);
    QCOMPARE(canvas.Of(Op::Text).size(), size_t(6));
}

void PrintListViewTest::onlyThe31FirstColumnsArePrinted() {
    ListViewData data;
    ListViewRow row{"c0", {}};
    for (int i = 0; i < 33; ++i) {
        data.columns.push_back({"h" + std::to_string(i), 10, ColumnAlignment::Left});
        if (i > 0) row.subItems.push_back("c" + std::to_string(i));
    }
    row.subItems.push_back("beyond every column");
    data.rows = {row};
    RecordingCanvas canvas(100000, 3000);
    PrintListView(canvas, "", data, false, true);
    QVERIFY(canvas.FindText("h30"));
    QVERIFY(canvas.FindText("c30"));
    QVERIFY(!canvas.FindText("h31"));
    QVERIFY(!canvas.FindText("c32"));
    QVERIFY(!canvas.FindText("beyond every column"));
    QCOMPARE(canvas.Of(Op::Line).size(), size_t(30));
}

void PrintListViewTest::aFailingPrinterStopsAndTheOrientationComesBack() {
    std::vector<std::vector<std::string>> rows(20, {std::string(150, 'x'), "p", "l"});
    RecordingCanvas canvas(1000, 640);
    canvas.failOnNewPage = true;
    bool thrown = false;
    try {
        PrintListView(canvas, "T", LogView(rows), false, false);
    } catch (const CorvaneError& e) {
        thrown = std::string(e.what()) == "the printer is out of paper";
    }
    QVERIFY(thrown);
    QCOMPARE(canvas.orientationCalls.front(), PrintOrientation::Landscape);
    QCOMPARE(canvas.Orientation(), PrintOrientation::Portrait);
}

void PrintListViewTest::treeWidgetGivesColumnsAndRows() {
    QTreeWidget tree;
    tree.setColumnCount(3);
    tree.setHeaderLabels({"Date", "Public IP", "Local IP"});
    tree.setColumnWidth(0, 153);
    tree.setColumnWidth(1, 153);
    tree.setColumnWidth(2, 153);
    tree.headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    tree.headerItem()->setTextAlignment(2, Qt::AlignHCenter);
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"}));
    tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"\u00e9t\u00e9", "x"}));
    ListViewData data = ListViewFromTree(tree);
    QCOMPARE(data.columns.size(), size_t(3));
    QCOMPARE(data.columns[0].caption, std::string("Date"));
    QCOMPARE(data.columns[0].width, 153);
    QCOMPARE(data.columns[0].alignment, ColumnAlignment::Left);
    QCOMPARE(data.columns[1].alignment, ColumnAlignment::Right);
    QCOMPARE(data.columns[2].alignment, ColumnAlignment::Center);
    QCOMPARE(data.rows.size(), size_t(2));
    QCOMPARE(data.rows[0].caption, std::string("12/14/2014 3:07:09 PM"));
    QCOMPARE(data.rows[0].subItems, (std::vector<std::string>{"203.0.113.5", "192.168.1.20"}));
    QCOMPARE(data.rows[1].caption, std::string("\xc3\xa9t\xc3\xa9"));

    tree.setColumnHidden(1, true);
    data = ListViewFromTree(tree);
    QCOMPARE(data.columns[1].width, 0);
}

void PrintListViewTest::realPrintToPdfShowsTitleHeaderAndRows() {
    test::TempDir dir;
    const QString pdf = QString::fromStdString((dir / "log.pdf").string());
    QTreeWidget tree;
    tree.setColumnCount(3);
    tree.setHeaderLabels({"Date", "Public IP", "Local IP"});
    for (int i = 0; i < 3; ++i) tree.setColumnWidth(i, 153);
    const QStringList rows[] = {{"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
                                {"12/15/2014 8:12:44 AM", "203.0.113.77", "192.168.1.20"},
                                {"12/16/2014", "198.51.100.14", "No. IP Address"}};
    for (const QStringList& r : rows) tree.addTopLevelItem(new QTreeWidgetItem(r));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    {
        QtPrintCanvas canvas(printer);
        QVERIFY(canvas.PageWidth() > 5000);   // device units of a 1200 dpi printer, nothing scaled
        PrintListView(canvas, "Corvane - IP Address Change Log", ListViewFromTree(tree), false, false);
    }
    QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);

    std::string text;
    QCOMPARE(test::RunCommand({"pdftotext", "-layout", pdf.toStdString(), "-"}, &text), 0);
    for (const char* expected : {"Corvane - IP Address Change Log", "Date", "Public IP", "Local IP",
                                 "12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20", "12/15/2014 8:12:44 AM",
                                 "203.0.113.77", "198.51.100.14", "No. IP Address"}) {
        QVERIFY2(text.find(expected) != std::string::npos, (std::string(expected) + " missing in:\n" + text).c_str());
    }
    // File order: the oldest change first.
    QVERIFY(text.find("12/14/2014") < text.find("12/15/2014"));
    QVERIFY(text.find("12/15/2014") < text.find("12/16/2014"));
    QVERIFY(text.find("Corvane - IP Address Change Log") < text.find("Public IP"));
    std::string info;
    QCOMPARE(test::RunCommand({"pdfinfo", pdf.toStdString()}, &info), 0);
    QVERIFY2(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")).match(QString::fromStdString(info)).hasMatch(),
             info.c_str());

    // Kept for a look at the rendered page when asked for.
    if (const char* keep = std::getenv("CORVANE_KEEP_PRINT_PDF")) {
        std::filesystem::copy_file(pdf.toStdString(), keep, std::filesystem::copy_options::overwrite_existing);
    }
}

QTEST_MAIN(PrintListViewTest)
#include "print_list_view_test.moc"
