// The History Log tab with the history served by the real CorvaneService: the time line (a row
// per address family above the list, each address a span whose tooltip tells its times, and a
// page of its own when the log is printed), and Clear Log with its Undo.
#include <QApplication>
#include <QHelpEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <filesystem>

#include "desktop/history_timeline.h"
#include "desktop/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/test_support.h"
#include "support/window_controls.h"
#include "support/window_under_test.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::ServiceProcess;

namespace {

constexpr const char* kHistory =
    "12/14/2014 3:07:09 PM,203.0.113.5,192.168.1.20\r\n"
    "12/15/2014 8:00:01 AM,2001:db8::7,192.168.1.20\r\n"
    "12/16/2014,203.0.113.6,192.168.1.20\r\n"
    "12/17/2014 9:00:00 AM,203.0.113.7,192.168.1.21\r\n";

}  // namespace

class HistoryLogTabTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void drawnAboveTheListWithATooltipPerSpan();
    void printedOnAPageAfterTheTable();
    void clearLogWithTheServiceUndoneOrGoneWhenTheWindowCloses();

private:
    std::unique_ptr<test::TempDir> dir_;
    std::unique_ptr<ServiceProcess> service_;
};

void HistoryLogTabTest::init() {
    dir_ = std::make_unique<test::TempDir>();
    const auto log = dir_->path() / "corvane.log";
    test::WriteFile(log, kHistory);
    // The service started here keeps its history in this test's folder, and serves it.
    qputenv("CORVANE_HISTORY_LOG", QByteArray::fromStdString(log.string()));
    service_ = std::make_unique<ServiceProcess>();
}

void HistoryLogTabTest::cleanup() {
    service_.reset();
    qunsetenv("CORVANE_HISTORY_LOG");
    dir_.reset();
}

void HistoryLogTabTest::drawnAboveTheListWithATooltipPerSpan() {
    test::WindowUnderTest w(service_->ClientOptions(), [] { return true; });
    w.form->resize(900, 600);
    w.OnPage("tabLog");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    auto* line = Control<HistoryTimeline>(*w.form, "historyTimeline");
    auto* list = Control<QTreeWidget>(*w.form, "lvLog");
    QTRY_VERIFY(line->isVisible());
    QCOMPARE(list->topLevelItemCount(), 4);
    QVERIFY(line->geometry().bottom() < list->geometry().top());
    const Timeline& t = line->Current();
    QCOMPARE(t.families.size(), size_t(2));
    QCOMPARE(t.spans.size(), size_t(4));

    struct Hover {
        std::size_t span;
        QString tooltip;
    };
    for (const Hover& h : {Hover{0, "203.0.113.5\nfrom 12/14/2014 3:07:09 PM\nuntil 12/16/2014"},
                           Hover{1, "2001:db8::7\nfrom 12/15/2014 8:00:01 AM\nuntil now"},
                           Hover{3, "203.0.113.7\nfrom 12/17/2014 9:00:00 AM\nuntil now"}}) {
        const QRect box = line->SpanRect(t.spans[h.span]);
        QVERIFY2(box.width() >= 4, qPrintable(t.spans[h.span].address.c_str()));
        QCOMPARE(line->SpanAt(box.center()), &t.spans[h.span]);
        QHelpEvent event(QEvent::ToolTip, box.center(), line->mapToGlobal(box.center()));
        QApplication::sendEvent(line, &event);
        QTRY_COMPARE(QToolTip::text(), h.tooltip);
    }
    // The IPv6 row lies below the IPv4 row.
    QVERIFY(line->SpanRect(t.spans[1]).top() > line->SpanRect(t.spans[0]).bottom());

    // Cleared: no time line either.
    w.form->btnClearLogClick();
    QVERIFY(!line->isVisible());
}

void HistoryLogTabTest::printedOnAPageAfterTheTable() {
    test::WindowUnderTest w(service_->ClientOptions(), [] { return true; });
    w.form->tabLogShow();
    const auto pdf = dir_->path() / "log.pdf";
    w.dialogs.printerAnswers = {true};
    w.dialogs.onChoosePrinter = [&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
    };
    w.form->btnPrintLogClick();
    QCOMPARE(w.dialogs.Count(test::ScriptedDialogs::Kind::Error), 0);
    const std::string printed = test::ReadFile(pdf);
    // Four rows fit one page of the table; the time line has the second.
    std::size_t pages = 0;
    for (std::size_t at = printed.find("/Type /Page\n"); at != std::string::npos; at = printed.find("/Type /Page\n", at + 1))
        ++pages;
    QCOMPARE(pages, size_t(2));
}

// Clear Log through the real service: Undo brings the rows back and the service keeps its log;
// not undone, the service clears it when the window closes.
void HistoryLogTabTest::clearLogWithTheServiceUndoneOrGoneWhenTheWindowCloses() {
    const auto log = dir_->path() / "corvane.log";
    test::WindowUnderTest w(service_->ClientOptions(), [] { return true; });
    w.OnPage("tabLog");
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    auto* list = Control<QTreeWidget>(*w.form, "lvLog");
    QTRY_COMPARE(list->topLevelItemCount(), 4);
    Control<QPushButton>(*w.form, "btnClearLog")->click();
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(ControlClient(service_->ClientOptions()).GetHistoryLog().size(), size_t(4));   // kept aside
    Control<QPushButton>(*w.form, "btnUndoClear")->click();
    QCOMPARE(list->topLevelItemCount(), 4);
    w.form->AdvGlowButton3Click();   // closed into the tray: nothing to clear
    QCOMPARE(test::ReadFile(log), std::string(kHistory));

    w.form->ShowFromTray();
    Control<QPushButton>(*w.form, "btnClearLog")->click();
    w.form->AdvGlowButton3Click();
    QVERIFY(ControlClient(service_->ClientOptions()).GetHistoryLog().empty());
    QVERIFY(w.dialogs.records.empty());   // no question, no message
}

QTEST_MAIN(HistoryLogTabTest)
#include "history_log_tab_test.moc"
