/*
 * Turns the history's text rows into spans on a common time scale and works out where each span is
 * drawn. BuildTimeline reads the date of a row through ParseLogTime, opens a span for its address
 * and closes the previous span of the same family, so the rows must come oldest first. SpanEdges
 * then maps a span's times to horizontal positions, and PrintTimeline uses it to draw the page. No
 * state is kept between calls.
 */
#include "desktop/history_timeline_model.h"

#include <algorithm>
#include <cctype>

#include "core/text_rules.h"

namespace corvane {

namespace {

// The order of day, month and year in the short date pattern ('d', 'm', 'y').
std::string DateOrder(const std::string& pattern) {
    // Letters inside quotes are literal text and don't count, and only the first of each letter
    // does: "d 'de' MMMM yyyy" gives "dmy". A pattern lacking one of the three falls back to
    // "mdy", so callers can index three places.
    std::string order;
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'' || c == '"') quoted = !quoted;
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!quoted && (lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos)
            order += lower;
    }
    return order.size() == 3 ? order : "mdy";
}

std::vector<int> Numbers(std::string_view text) {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        int value = 0;
        std::size_t digits = 0;
        // Nine digits always fit an int; a longer run is split, so "1234567890" gives 123456789
        // and 0 instead of overflowing.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 9) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        numbers.push_back(value);
    }
    return numbers;
}

bool Contains(std::string_view text, const std::string& marker) {
    // An empty marker would be found in every text, so it counts as absent.
    return !marker.empty() && AsciiUpperCase(std::string(text)).find(AsciiUpperCase(marker)) != std::string::npos;
}

}  // namespace

std::optional<std::time_t> ParseLogTime(std::string_view text, const RegionalSettings& regional) {
    const std::vector<int> numbers = Numbers(text);
    // Three numbers are a date alone, which means midnight; six are a date with hours, minutes and
    // seconds.
    if (numbers.size() != 3 && numbers.size() != 6) return std::nullopt;
    const std::string order = DateOrder(regional.shortDate);
    std::tm t{};
    for (std::size_t k = 0; k < 3; ++k) {
        if (order[k] == 'd') t.tm_mday = numbers[k];
        if (order[k] == 'm') t.tm_mon = numbers[k] - 1;
        // tm_year counts from 1900: both 24 and 2024 become 124.
        if (order[k] == 'y') t.tm_year = (numbers[k] < 100 ? numbers[k] + 2000 : numbers[k]) - 1900;
    }
    if (numbers.size() == 6) {
        t.tm_hour = numbers[3];
        t.tm_min = numbers[4];
        t.tm_sec = numbers[5];
        // A marker in the text is honoured even under 24-hour settings. 3 PM becomes 15, 12 PM
        // stays 12 and 12 AM becomes 0.
        if (!regional.twentyFourHour || Contains(text, regional.pmText) || Contains(text, regional.amText)) {
            const bool pm = Contains(text, regional.pmText);
            if (pm && t.tm_hour < 12) t.tm_hour += 12;
            if (!pm && Contains(text, regional.amText) && t.tm_hour == 12) t.tm_hour = 0;
        }
    }
    // Checked before mktime, which would otherwise carry a month 13 into the next year instead of
    // failing.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60)
        return std::nullopt;
    // Lets mktime decide whether daylight saving applied at that date.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1)) return std::nullopt;
    return when;
}

int Timeline::Row(AddressFamily family) const {
    const auto it = std::find(families.begin(), families.end(), family);
    return it == families.end() ? -1 : static_cast<int>(it - families.begin());
}

Timeline BuildTimeline(const std::vector<StringList>& rows, const RegionalSettings& regional, std::time_t now) {
    Timeline timeline;
    // Held as indexes, since push_back may move the spans and leave pointers dangling. IPv4 uses
    // slot 0, IPv6 slot 1.
    std::optional<std::size_t> open[2];   // the span of each family that still holds
    for (const StringList& row : rows) {
        if (row.size() < 2 || row[1].empty()) continue;
        const auto when = ParseLogTime(row[0], regional);
        if (!when) continue;
        const AddressFamily family = row[1].find(':') != std::string::npos ? AddressFamily::IPv6 : AddressFamily::IPv4;
        auto& current = open[family == AddressFamily::IPv6];
        if (current) {
            TimelineSpan& before = timeline.spans[*current];
            // If the clock was set back between two changes, the span gets zero length rather than
            // a negative one.
            before.until = std::max(before.from, *when);
            before.untilText = row[0];
        }
        current = timeline.spans.size();
        // The end is provisional: the family's next readable row replaces it. The empty untilText
        // marks a span that still holds.
        timeline.spans.push_back({family, row[1], *when, std::max(*when, now), row[0], {}});
    }
    if (timeline.spans.empty()) return timeline;
    timeline.start = timeline.spans.front().from;
    timeline.end = timeline.start;
    for (const TimelineSpan& span : timeline.spans) {
        timeline.start = std::min(timeline.start, span.from);
        timeline.end = std::max(timeline.end, span.until);
    }
    for (const AddressFamily family : {AddressFamily::IPv4, AddressFamily::IPv6}) {
        if (std::any_of(timeline.spans.begin(), timeline.spans.end(),
                        [family](const TimelineSpan& s) { return s.family == family; }))
            timeline.families.push_back(family);
    }
    return timeline;
}

std::string SpanDescription(const TimelineSpan& span) {
    return span.address + "\nfrom " + span.fromText + "\n" +
           (span.untilText.empty() ? std::string("until now") : "until " + span.untilText);
}

std::pair<int, int> SpanEdges(const Timeline& timeline, const TimelineSpan& span, int left, int width, int least) {
    // At least one second, so a time line whose spans all share one moment does not divide by
    // zero.
    const double whole = std::max<double>(1.0, static_cast<double>(timeline.end - timeline.start));
    const auto at = [&](std::time_t when) {
        return left + static_cast<int>(static_cast<double>(when - timeline.start) / whole * width);
    };
    int from = at(span.from), until = at(span.until);
    // Widens to the right first, then to the left if the line's end is in the way. On a line from
    // 0 to 100 with least 4, edges 99 and 100 become 96 and 100.
    if (until - from < least) until = std::min(left + width, from + least);
    if (until - from < least) from = std::max(left, until - least);
    return {from, until};
}

// Needs at least one span, because the first date is taken from spans.front().
int PrintTimeline(PrintCanvas& canvas, const Timeline& timeline, int left, int top, int width) {
    const int lineH = canvas.TextHeight("N");
    const int rowH = lineH * 2;
    int labelW = 0;
    for (const char* name : {"IPv4", "IPv6"}) labelW = std::max(labelW, canvas.TextWidth(name));
    labelW += canvas.TextWidth("N");
    const int lineLeft = left + labelW, lineWidth = std::max(1, width - labelW);
    canvas.SetPenColour(kPrintBlack);
    int y = top;
    for (const AddressFamily family : timeline.families) {
        canvas.SetBrushColour(kPrintWhite);
        canvas.TextOut(left, y + (rowH - lineH) / 2, family == AddressFamily::IPv4 ? "IPv4" : "IPv6");
        int shade = 0;
        for (const TimelineSpan& span : timeline.spans) {
            if (span.family != family) continue;
            const auto [from, until] = SpanEdges(timeline, span, lineLeft, lineWidth, 2);
            // The shade restarts for each family, so neighbours in a row differ.
            const PrintColour fill = shade++ % 2 == 0 ? kPrintSilver : 0xE8E8E8;
            canvas.SetBrushColour(fill);
            canvas.Rectangle(from, y, until, y + rowH);
            if (canvas.TextWidth(span.address) + 4 < until - from)
                canvas.TextOut(from + 2, y + (rowH - lineH) / 2, span.address);
        }
        y += rowH + lineH / 2;
    }
    canvas.SetBrushColour(kPrintWhite);
    const std::string first = timeline.spans.front().fromText;
    canvas.TextOut(lineLeft, y, first);
    const std::string last = "now";
    canvas.TextOut(lineLeft + lineWidth - canvas.TextWidth(last), y, last);
    // With a line height of 10 and two families, each row advances 25, the dates start at 50 and
    // the result is 60.
    return y + lineH - top;
}

}  // namespace corvane
