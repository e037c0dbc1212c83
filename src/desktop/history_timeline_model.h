#pragma once
// The history drawn on a time line: one row per address family, each public address a span
// from the change that brought it to the next change of its family (or now). Built from the
// history's rows as the History Log tab lists them; drawn on screen and on the printed page.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/regional_settings.h"
#include "core/text_rules.h"
#include "desktop/print_canvas.h"

namespace corvane {

// A history line's date as the service wrote it (FormatLogDateTime in these regional settings:
// day, month and year in the short date's order, then the time, with AM/PM when it has one),
// in local time; nullopt for a text that is not such a date.
std::optional<std::time_t> ParseLogTime(std::string_view text, const RegionalSettings& regional);

enum class AddressFamily { IPv4, IPv6 };

struct TimelineSpan {
    AddressFamily family;
    std::string address;
    std::time_t from;
    std::time_t until;
    std::string fromText;    // as the history has it
    std::string untilText;   // the next change's date; empty while it still holds
};

struct Timeline {
    std::vector<TimelineSpan> spans;
    std::time_t start = 0, end = 0;
    std::vector<AddressFamily> families;   // the rows, IPv4 first, only those with spans
    bool Empty() const { return spans.empty(); }
    int Row(AddressFamily family) const;   // the family's row; -1 without spans
};

// Rows whose date cannot be read are left out; the last address of each family holds until now.
Timeline BuildTimeline(const std::vector<StringList>& rows, const RegionalSettings& regional, std::time_t now);

// What the pointer over a span says: the address and its times.
std::string SpanDescription(const TimelineSpan& span);

// The span's left and right edge on a line from `left` to `left + width` that shows the whole
// time line; at least `least` wide so that a short one can still be seen and pointed at.
std::pair<int, int> SpanEdges(const Timeline& timeline, const TimelineSpan& span, int left, int width, int least);

// The time line on a printed page: a row per family with its name, the spans in alternating
// greys with their addresses where they fit, and the first and last date under it. Answers the
// height it took.
int PrintTimeline(PrintCanvas& canvas, const Timeline& timeline, int left, int top, int width);

}  // namespace corvane
