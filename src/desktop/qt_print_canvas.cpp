/*
 * Draws print output with a QPainter that exists only from BeginJob to EndJob; measuring needs
 * just the QPrinter and the font and works without a job. Pen and brush colours are kept here and
 * handed over at the drawing calls, so they may be set before the job starts. Drawing without an
 * open job throws CorvaneError, and a job that never reached EndJob is aborted by the destructor.
 */
#include "desktop/qt_print_canvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include "core/errors.h"
#include "desktop/qt_text.h"

namespace corvane {
namespace {

// Red is in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF8000 gives 255, 128, 0.
QColor ToQColor(PrintColour colour) {
    return QColor(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF));
}

}  // namespace

QtPrintCanvas::QtPrintCanvas(QPrinter& printer) : printer_(printer), font_(QGuiApplication::font()) {}

QtPrintCanvas::~QtPrintCanvas() {
    // A job still open here was stopped by a failure: cancel it rather than print half of it.
    if (painter_ && painter_->isActive()) {
        // The abort comes first, because end() alone would complete the job.
        printer_.abort();
        painter_->end();
    }
}

int QtPrintCanvas::PageWidth() const { return printer_.width(); }
int QtPrintCanvas::PageHeight() const { return printer_.height(); }

int QtPrintCanvas::TextWidth(const std::string& text) const {
    // The metrics are taken for the printer; those of the screen would not fit its resolution.
    return QFontMetrics(font_, &printer_).horizontalAdvance(ToQString(text));
}

int QtPrintCanvas::TextHeight(const std::string&) const { return QFontMetrics(font_, &printer_).height(); }

void QtPrintCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter& p = Painter();
    const QString s = ToQString(text);
    const QFontMetrics metrics(font_, &printer_);
    // Fills the text's box with the brush colour, so text on a coloured area needs that colour set
    // as brush first.
    p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), brush_);
    p.setPen(QColor(Qt::black));   // text has the font's colour, not the pen's
    // y is the top of the text but drawText takes the baseline: y 100 with an ascent of 40 draws
    // at 140.
    p.drawText(x, y + metrics.ascent(), s);
}

void QtPrintCanvas::Line(int x1, int y1, int x2, int y2) {
    QPainter& p = Painter();
    p.setPen(QPen(pen_, 1));
    p.drawLine(x1, y1, x2, y2);
}

void QtPrintCanvas::Rectangle(int left, int top, int right, int bottom) {
    QPainter& p = Painter();
    p.setPen(QPen(pen_, 1));
    p.setBrush(brush_);
    // A QRect made from two points includes the second one: 0 to 100 gives the corner 99 and a
    // width of 100.
    p.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void QtPrintCanvas::FrameRectangle(int left, int top, int right, int bottom, PrintColour colour) {
    QPainter& p = Painter();
    p.setPen(QPen(ToQColor(colour), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

void QtPrintCanvas::SetPenColour(PrintColour colour) { pen_ = ToQColor(colour); }
void QtPrintCanvas::SetBrushColour(PrintColour colour) { brush_ = ToQColor(colour); }

PrintOrientation QtPrintCanvas::Orientation() const {
    return printer_.pageLayout().orientation() == QPageLayout::Landscape ? PrintOrientation::Landscape
                                                                         : PrintOrientation::Portrait;
}

void QtPrintCanvas::SetOrientation(PrintOrientation orientation) {
    printer_.setPageOrientation(orientation == PrintOrientation::Landscape ? QPageLayout::Landscape
                                                                           : QPageLayout::Portrait);
}

void QtPrintCanvas::BeginJob() {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer_)) {
        painter_.reset();
        const QString target =
            printer_.outputFileName().isEmpty() ? printer_.printerName() : printer_.outputFileName();
        throw CorvaneError("Printing could not be started on \"" + target.toStdString() + "\"");
    }
    // The same font as in the metrics, or measured widths would not match the printed text.
    painter_->setFont(font_);
}

void QtPrintCanvas::NewPage() {
    if (!printer_.newPage()) throw CorvaneError("The printer could not start a new page");
}

void QtPrintCanvas::EndJob() {
    // Without an open job this does nothing.
    if (painter_ && !painter_->end()) {
        painter_.reset();
        throw CorvaneError("The print job could not be finished");
    }
    painter_.reset();
}

QPainter& QtPrintCanvas::Painter() {
    if (!painter_ || !painter_->isActive()) throw CorvaneError("No print job is in progress");
    return *painter_;
}

}  // namespace corvane
