/*
 * Paints a two-state switch and toggles it from the mouse or keyboard. A left press only arms
 * pressed_; the release, or a key press, goes through ToggleByUser, which flips on_, asks for a
 * repaint and emits the signal. setOn changes the same on_ without emitting, and paintEvent
 * derives the whole picture from on_, the enabled state and the focus.
 */
#include "desktop/on_off_switch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {
const QColor kOnTrack(0x0f, 0x9f, 0x95);    // teal
const QColor kOffTrack(0xc5, 0xcb, 0xd6);   // cool grey
const QColor kDisabledTrack(0xe2, 0xe6, 0xec);
const QColor kKnob(Qt::white);
}  // namespace

OnOffSwitch::OnOffSwitch(QWidget* parent) : QWidget(parent) {
    // Key presses reach the switch only while it has focus; this policy lets both Tab and a click
    // give it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleDescription(QStringLiteral("On/Off switch"));
}

void OnOffSwitch::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    update();
}

QSize OnOffSwitch::sizeHint() const {
    // The wider of the two words sets the width, so toggling never resizes the switch. A font 15
    // high gives h = 24, and a word 22 wide then gives 24 + 22 + 20 = 66.
    const int h = qMax(24, fontMetrics().height() + 8);
    const int textWidth = qMax(fontMetrics().horizontalAdvance(tr("Off")), fontMetrics().horizontalAdvance(tr("On")));
    return {h + textWidth + 20, h};
}

void OnOffSwitch::ToggleByUser() {
    on_ = !on_;
    update();
    emit stateChanged(on_);
}

void OnOffSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnOffSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        // Releasing outside the switch cancels the click: pressed_ is already cleared and the
        // state stays as it was.
        if (rect().contains(event->position().toPoint())) ToggleByUser();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void OnOffSwitch::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
        ToggleByUser();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnOffSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;

    QColor trackColour = on_ ? kOnTrack : kOffTrack;
    if (!isEnabled()) trackColour = kDisabledTrack;
    p.setPen(Qt::NoPen);
    p.setBrush(trackColour);
    p.drawRoundedRect(track, radius, radius);

    const qreal knobSize = track.height() - 4;
    const qreal knobX = on_ ? track.right() - 2 - knobSize : track.left() + 2;
    const QRectF knob(knobX, track.top() + 2, knobSize, knobSize);
    p.setBrush(kKnob);
    p.drawEllipse(knob);

    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x3b, 0x4c, 0xca), 1.5));
        p.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }

    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(on_ ? QColor(Qt::white) : QColor(0x47, 0x55, 0x69));
    // The word takes the side the knob leaves free. At 66 by 24 the track runs from 1 to 65 and
    // the knob is 18 wide, so the word gets 36 units in either state.
    const QRectF textArea = on_ ? QRectF(track.left() + 6, track.top(), knob.left() - track.left() - 8, track.height())
                                : QRectF(knob.right() + 2, track.top(), track.right() - knob.right() - 8, track.height());
    p.drawText(textArea, Qt::AlignCenter, on_ ? tr("On") : tr("Off"));
}

}  // namespace corvane
