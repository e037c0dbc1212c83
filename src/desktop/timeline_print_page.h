#pragma once
// A printer that ends the History Log's job with a page of its own for the time line, after the
// table's pages as PrintListView lays them out; everything else goes to the printer unchanged.
#include <string>

#include "desktop/history_timeline_model.h"
#include "desktop/print_canvas.h"

namespace corvane {

class TimelinePrintPage : public PrintCanvas {
public:
    TimelinePrintPage(PrintCanvas& printer, const Timeline& timeline, std::string title)
        : printer_(printer), timeline_(timeline), title_(std::move(title)) {}

    int PageWidth() const override { return printer_.PageWidth(); }
    int PageHeight() const override { return printer_.PageHeight(); }
    int TextWidth(const std::string& text) const override { return printer_.TextWidth(text); }
    int TextHeight(const std::string& text) const override { return printer_.TextHeight(text); }
    void TextOut(int x, int y, const std::string& text) override { printer_.TextOut(x, y, text); }
    void Line(int x1, int y1, int x2, int y2) override { printer_.Line(x1, y1, x2, y2); }
    void Rectangle(int left, int top, int right, int bottom) override { printer_.Rectangle(left, top, right, bottom); }
    void FrameRectangle(int left, int top, int right, int bottom, PrintColour colour) override {
        printer_.FrameRectangle(left, top, right, bottom, colour);
    }
    void SetPenColour(PrintColour colour) override { printer_.SetPenColour(colour); }
    void SetBrushColour(PrintColour colour) override { printer_.SetBrushColour(colour); }
    PrintOrientation Orientation() const override { return printer_.Orientation(); }
    void SetOrientation(PrintOrientation orientation) override { printer_.SetOrientation(orientation); }
    void BeginJob() override { printer_.BeginJob(); }
    void NewPage() override { printer_.NewPage(); }
    // The time line's page, then the end of the job.
    void EndJob() override;

private:
    PrintCanvas& printer_;
    const Timeline& timeline_;
    std::string title_;
};

}  // namespace corvane
