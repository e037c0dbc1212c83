#pragma once
// What list-view printing needs from a printer: a page in device units, text measuring and
// drawing, lines and rectangles, the orientation and the job's pages. Coordinates have their
// origin at the top left corner of the printable area.
#include <cstdint>
#include <string>

namespace corvane {

// Colours as 0xRRGGBB.
using PrintColour = std::uint32_t;
inline constexpr PrintColour kPrintWhite = 0xFFFFFF;
inline constexpr PrintColour kPrintBlack = 0x000000;
inline constexpr PrintColour kPrintSilver = 0xC0C0C0;

enum class PrintOrientation { Portrait, Landscape };

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;

    // The printable page in the orientation now set.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual int TextWidth(const std::string& text) const = 0;
    virtual int TextHeight(const std::string& text) const = 0;

    // Text with its top left corner at (x, y) on a background filled in the brush colour.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // A line in the pen colour.
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // Filled with the brush colour and outlined with the pen colour.
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    // An unfilled frame, one device unit wide, in the given colour.
    virtual void FrameRectangle(int left, int top, int right, int bottom, PrintColour colour) = 0;

    virtual void SetPenColour(PrintColour colour) = 0;
    virtual void SetBrushColour(PrintColour colour) = 0;

    virtual PrintOrientation Orientation() const = 0;
    virtual void SetOrientation(PrintOrientation orientation) = 0;

    // Failures (no printer, a page that cannot be added) are thrown as CorvaneError.
    virtual void BeginJob() = 0;
    virtual void NewPage() = 0;
    virtual void EndJob() = 0;
};

}  // namespace corvane
