/*
 * Filters tooltip events to set how long a hint stays up and to show long plain hints wrapped.
 */
#include "desktop/hint_hide_pause.h"

#include <QEvent>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace corvane {

namespace {
// Plain hints longer than this are shown as a wrapped paragraph.
constexpr int kWrapFrom = 70;
}  // namespace

HintHidePause::HintHidePause(int milliseconds, QObject* parent) : QObject(parent), milliseconds_(milliseconds) {}

bool HintHidePause::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A positive duration set on the widget itself is kept.
    if (widget->toolTipDuration() <= 0) widget->setToolTipDuration(milliseconds_);
    const QString tip = widget->toolTip();
    // Qt wraps rich text only, hence the paragraph; escaping keeps characters such as "<" literal.
    // A hint of 70 characters is left to Qt, one of 71 is wrapped.
    if (tip.length() > kWrapFrom && !tip.contains(QLatin1Char('\n')) && !Qt::mightBeRichText(tip)) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), QStringLiteral("<p>") + tip.toHtmlEscaped() + QStringLiteral("</p>"),
                           widget, QRect(), widget->toolTipDuration());
        return true;
    }
    return false;
}

}  // namespace corvane
