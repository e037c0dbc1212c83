/*
 * Paints the address history as bars along a time axis, one row for each address family, and
 * describes the bar under the mouse in a tooltip. ShowRows rebuilds timeline_, and sizing,
 * painting and hit testing all read it. SpanRect alone turns a span into pixels, so what is drawn
 * and what answers the mouse agree.
 */
#include "desktop/history_timeline.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <utility>

#include "desktop/qt_text.h"

namespace corvane {

namespace {
constexpr int kLeastSpan = 4;   // pixels: a change that held for moments can still be pointed at
constexpr int kGap = 6;
}  // namespace

HistoryTimeline::HistoryTimeline(QWidget* parent, std::function<std::time_t()> now)
    : QWidget(parent), now_(std::move(now)) {
    setObjectName(QStringLiteral("historyTimeline"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    hide();
}

void HistoryTimeline::ShowRows(const std::vector<StringList>& rows) {
    // The clock is read here and not while painting, so the bars keep their scale until the next
    // call.
    timeline_ = BuildTimeline(rows, RegionalSettings::FromProcessLocale(), now_());
    setVisible(!timeline_.Empty());
    // The height depends on the number of families and the vertical policy is Fixed, so the layout
    // has to ask sizeHint again.
    updateGeometry();
    update();
}

int HistoryTimeline::LabelWidth() const { return fontMetrics().horizontalAdvance(QStringLiteral("IPv6")) + 2 * kGap; }

int HistoryTimeline::RowHeight() const { return fontMetrics().height() + 8; }

QSize HistoryTimeline::sizeHint() const {
    const int rows = std::max<int>(1, static_cast<int>(timeline_.families.size()));
    // With a font 16 pixels high a row is 24, so two families need 2 * (24 + 6) + 16 + 6 = 82
    // pixels, the last 22 for the dates.
    return {200, rows * (RowHeight() + kGap) + fontMetrics().height() + kGap};
}

QRect HistoryTimeline::SpanRect(const TimelineSpan& span) const {
    const int left = LabelWidth();
    // The lower bound of 1 keeps the drawing width positive when the widget is narrower than its
    // labels.
    const auto [from, until] = SpanEdges(timeline_, span, left, std::max(1, width() - left - kGap), kLeastSpan);
    const int top = timeline_.Row(span.family) * (RowHeight() + kGap);
    return {from, top, until - from, RowHeight()};
}

// Where rectangles overlap, the earlier span in the list wins. The pointer leads into timeline_
// and must not be kept past the next ShowRows.
const TimelineSpan* HistoryTimeline::SpanAt(const QPoint& point) const {
    for (const TimelineSpan& span : timeline_.spans)
        if (SpanRect(span).contains(point)) return &span;
    return nullptr;
}

void HistoryTimeline::paintEvent(QPaintEvent*) {
    // Also protects the call to front() further down, which needs at least one span.
    if (timeline_.Empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    for (const AddressFamily family : timeline_.families) {
        const int top = timeline_.Row(family) * (RowHeight() + kGap);
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QRect(0, top, LabelWidth() - kGap, RowHeight()), Qt::AlignVCenter | Qt::AlignLeft,
                         family == AddressFamily::IPv4 ? QStringLiteral("IPv4") : QStringLiteral("IPv6"));
        // Counted afresh for each family, so every row begins with the plain highlight.
        int shade = 0;
        for (const TimelineSpan& span : timeline_.spans) {
            if (span.family != family) continue;
            const QRect box = SpanRect(span);
            // Neighbours alternate between the highlight and a lighter form of it.
            QColor fill = colours.color(QPalette::Highlight);
            if (shade++ % 2 == 1) fill = fill.lighter(140);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            // The pixel taken off at the right leaves a thin gap between touching bars.
            painter.drawRoundedRect(box.adjusted(0, 0, -1, 0), 3, 3);
            const QString address = ToQString(span.address);
            // The 8 is the 4-pixel margin on both sides: an address 100 pixels wide is drawn only
            // in a box wider than 108. Otherwise only the tooltip shows it.
            if (fontMetrics().horizontalAdvance(address) + 8 < box.width()) {
                painter.setPen(colours.color(QPalette::HighlightedText));
                painter.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, address);
            }
        }
    }
    // The first change's date at the left, "now" at the right.
    const int axis = static_cast<int>(timeline_.families.size()) * (RowHeight() + kGap);
    // The text colour, dimmed: readable in a light and a dark scheme alike.
    QColor dim = colours.color(QPalette::WindowText);
    dim.setAlphaF(0.65);
    painter.setPen(dim);
    const QRect dates(LabelWidth(), axis, width() - LabelWidth() - kGap, fontMetrics().height());
    painter.drawText(dates, Qt::AlignLeft, ToQString(timeline_.spans.front().fromText));
    painter.drawText(dates, Qt::AlignRight, QStringLiteral("now"));
}

bool HistoryTimeline::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const TimelineSpan* span = SpanAt(help->pos())) {
            // Given the bar's rectangle, Qt hides the tip as soon as the mouse leaves that bar.
            QToolTip::showText(help->globalPos(), ToQString(SpanDescription(*span)), this, SpanRect(*span));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace corvane
