#pragma once
// The History Log tab's time line: a row per address family, each address a span; the pointer
// over a span shows its address and times.
#include <QWidget>
#include <ctime>
#include <functional>

#include "desktop/history_timeline_model.h"

namespace corvane {

class HistoryTimeline : public QWidget {
    Q_OBJECT
public:
    // now gives the time the last addresses hold until (a test may fix it).
    explicit HistoryTimeline(QWidget* parent = nullptr, std::function<std::time_t()> now = [] { return std::time(nullptr); });

    // Hidden while no row has a date it can read.
    void ShowRows(const std::vector<StringList>& rows);
    const Timeline& Current() const { return timeline_; }
    // The span under a point of the widget; nullptr for none.
    const TimelineSpan* SpanAt(const QPoint& point) const;
    QRect SpanRect(const TimelineSpan& span) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;   // tooltips over the spans

private:
    int LabelWidth() const;
    int RowHeight() const;

    std::function<std::time_t()> now_;
    Timeline timeline_;
};

}  // namespace corvane
