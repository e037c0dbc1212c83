#pragma once
// PrintCanvas over a QPrinter: device units are the printer's own resolution, the font is
// the application's default font as the printer renders it.
#include <QColor>
#include <QFont>
#include <memory>

#include "desktop/print_canvas.h"

class QPainter;
class QPrinter;

namespace corvane {

class QtPrintCanvas : public PrintCanvas {
public:
    explicit QtPrintCanvas(QPrinter& printer);
    ~QtPrintCanvas() override;   // cancels a job left open by a failure
    QtPrintCanvas(const QtPrintCanvas&) = delete;
    QtPrintCanvas& operator=(const QtPrintCanvas&) = delete;

    int PageWidth() const override;
    int PageHeight() const override;
    int TextWidth(const std::string& text) const override;
    int TextHeight(const std::string& text) const override;
    void TextOut(int x, int y, const std::string& text) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void FrameRectangle(int left, int top, int right, int bottom, PrintColour colour) override;
    void SetPenColour(PrintColour colour) override;
    void SetBrushColour(PrintColour colour) override;
    PrintOrientation Orientation() const override;
    void SetOrientation(PrintOrientation orientation) override;
    void BeginJob() override;
    void NewPage() override;
    void EndJob() override;

private:
    QPainter& Painter();

    QPrinter& printer_;
    QFont font_;
    QColor pen_{Qt::black};
    QColor brush_{Qt::white};
    std::unique_ptr<QPainter> painter_;
};

}  // namespace corvane
