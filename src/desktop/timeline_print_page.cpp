/*
 * Puts the centred title and the time line on a new last page before ending the print job; an
 * empty time line adds no page.
 */
#include "desktop/timeline_print_page.h"

namespace corvane {

namespace {
constexpr int kMargin = 200;   // as the table's pages
}  // namespace

void TimelinePrintPage::EndJob() {
    if (!timeline_.Empty()) {
        printer_.NewPage();
        printer_.SetPenColour(kPrintBlack);
        printer_.SetBrushColour(kPrintWhite);
        const int width = printer_.PageWidth() - 2 * kMargin;
        // With 1000 between the margins and a title 300 wide, x is 200 + 350 = 550.
        printer_.TextOut(kMargin + (width - printer_.TextWidth(title_)) / 2, kMargin, title_);
        const int lineH = printer_.TextHeight("N");
        PrintTimeline(printer_, timeline_, kMargin, kMargin + 2 * lineH, width);
        printer_.SetBrushColour(kPrintWhite);
    }
    printer_.EndJob();
}

}  // namespace corvane
