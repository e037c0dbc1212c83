// Texts that do not fit their space (run again by CTest at QT_SCALE_FACTOR=2): the Status tab's
// lines end in an ellipsis with the whole text in their tooltip, and the History Log's columns
// hold an IPv6 address whole.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QHelpEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "desktop/elided_label.h"
#include "desktop/main_window.h"
#include "support/fake_control_server.h"
#include "support/scripted_dialogs.h"
#include "support/service_process.h"
#include "support/window_controls.h"

using namespace corvane;
using corvane::test::Control;
using corvane::test::FakeControlServer;
using corvane::test::ScriptedDialogs;

namespace {

// The longest host name, of wide letters.
const QString kName63 = QStringLiteral("workstation-") + QString(51, QLatin1Char('m'));
const QString kLongestIPv6 = QStringLiteral("2001:0db8:85a3:0000:0000:8a2e:0370:7334");

struct Window {
    FakeControlServer server;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFormMain> form;

    Window() {
        server.SetReply("GetCellularProviders", {"0", "Alpha|a.example"});
        server.SetReply("GetSettings", FakeControlServer::SettingsReply("desk-01", "198.51.100.1", "10.0.0.1",
                                                                        corvane::test::FilledSettings()));
        server.SetReply("UpdateStatus", {"3", kName63.toStdString(), "203.0.113.254", "192.168.100.200"});
        server.SetReply("GetPublicIPv6", {"1", kLongestIPv6.toStdString()});
        form = std::make_unique<TFormMain>(dialogs, server.ClientOptions());
        form->SetTrayAvailability([] { return false; });
        form->FormCreate();
        form->show();
    }
};

// The tooltip the label shows when the pointer rests on it; empty when it shows none.
QString TooltipOf(QWidget* widget) {
    QToolTip::hideText();
    for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) QTest::qWait(20);
    const QPoint at = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &help);
    QTest::qWait(20);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

class TextsWholeTest : public QObject {
    Q_OBJECT

private slots:
    void statusLinesElideWithTheWholeTextInTheirTooltip();
    void historyColumnsHoldAnIPv6Address();
};

void TextsWholeTest::statusLinesElideWithTheWholeTextInTheirTooltip() {
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    auto* name = Control<ElidedLabel>(*w.form, "lblComputerName");
    const QString whole = QStringLiteral("Computer Name: ") + kName63;
    QCOMPARE(name->text(), whole);
    QVERIFY(name->IsElided());
    const QString shown = name->ShownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("Computer Name: workstation-mm")));
    QVERIFY(name->fontMetrics().horizontalAdvance(shown) <= name->contentsRect().width());
    // The label stays within the card, so nothing is cut without the ellipsis.
    QWidget* card = w.form->findChild<QWidget*>(QStringLiteral("statusCard"));
    QVERIFY(card->rect().contains(QRect(name->mapTo(card, QPoint(0, 0)), name->size())));
    QCOMPARE(TooltipOf(name), whole);

    // Lines that fit are drawn whole and have no tooltip, the longest IPv6 address among them.
    for (const char* fits : {"lblPublicIP", "lblLocalIP", "lblPublicIPv6"}) {
        auto* label = Control<ElidedLabel>(*w.form, fits);
        QVERIFY2(label->isVisible(), fits);
        QVERIFY2(!label->IsElided(), qPrintable(label->text()));
        QCOMPARE(TooltipOf(label), QString());
    }
    QCOMPARE(Control<QLabel>(*w.form, "lblPublicIPv6")->text(), QStringLiteral("Public IPv6 Address: ") + kLongestIPv6);

    // A short name fits again: no ellipsis, no tooltip.
    w.server.SetReply("UpdateStatus", {"3", "box", "203.0.113.254", "192.168.100.200"});
    w.form->UpdateStatus();
    QVERIFY(!name->IsElided());
    QCOMPARE(TooltipOf(name), QString());
}

void TextsWholeTest::historyColumnsHoldAnIPv6Address() {
    Window w;
    w.server.SetReply("GetHistoryLog", {"3", "12/15/2026 7:12:55 AM,203.0.113.42,192.168.1.20",
                                        "12/16/2026 11:59:59 PM," + kLongestIPv6.toStdString() + ",192.168.100.200",
                                        "12/17/2026 8:00:00 AM,198.51.100.230,192.168.1.20"});
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    Control<QTabWidget>(*w.form, "AdvOfficePager1")->setCurrentWidget(Control<QWidget>(*w.form, "tabLog"));
    auto* log = Control<QTreeWidget>(*w.form, "lvLog");
    QTRY_COMPARE(log->topLevelItemCount(), 3);
    QTest::qWait(50);
    QStyleOptionViewItem option;
    option.initFrom(log);
    option.font = log->font();
    option.fontMetrics = log->fontMetrics();
    for (int column = 0; column < 3; ++column) {
        // What the column needs to show every row and its caption whole, against what it has.
        int needed = log->header()->sectionSizeHint(column);
        for (int row = 0; row < log->topLevelItemCount(); ++row) {
            const QModelIndex index = log->model()->index(row, column);
            needed = std::max(needed, log->itemDelegateForIndex(index)->sizeHint(option, index).width());
        }
        QVERIFY2(log->columnWidth(column) >= needed,
                 qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(log->columnWidth(column)).arg(needed)));
    }
    // All three fit the page side by side: no scrolling to read the local address.
    QVERIFY(log->header()->length() <= log->viewport()->width());
    QVERIFY(!log->horizontalScrollBar()->isVisible());
}

QTEST_MAIN(TextsWholeTest)
#include "texts_whole_test.moc"
