#include "desktop/history_timeline_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/timeline_print_page.h"

namespace corvane {
namespace {

std::time_t Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(HistoryTimeline, ReadsTheDatesAsTheServiceWritesThem) {
    RegionalSettings us = RegionalSettings::EnglishUnitedStates();
    RegionalSettings german = us;
    german.shortDate = "dd.MM.yyyy";
    german.dateSeparator = ".";
    german.twentyFourHour = true;
    struct Case {
        const char* text;
        const RegionalSettings* regional;
        std::optional<std::time_t> when;
    };
    for (const Case& c : {
             Case{"12/14/2014 3:07:09 PM", &us, Local(2014, 12, 14, 15, 7, 9)},
             Case{"12/15/2014 12:00:01 AM", &us, Local(2014, 12, 15, 0, 0, 1)},
             Case{"12/15/2014 12:30:00 PM", &us, Local(2014, 12, 15, 12, 30, 0)},
             Case{"12/16/2014", &us, Local(2014, 12, 16)},   // midnight: the date alone
             Case{"14.12.2014 15:07:09", &german, Local(2014, 12, 14, 15, 7, 9)},
             Case{"13/14/2014 1:00:00 AM", &us, std::nullopt},   // no month 13
             Case{"broken", &us, std::nullopt},
             Case{"", &us, std::nullopt},
         }) {
        EXPECT_EQ(ParseLogTime(c.text, *c.regional), c.when) << c.text;
    }
}

TEST(HistoryTimeline, EachAddressHoldsUntilTheNextChangeOfItsFamily) {
    const std::vector<StringList> rows = {
        {"12/14/2014 3:07:09 PM", "203.0.113.5", "192.168.1.20"},
        {"12/15/2014 8:00:01 AM", "2001:db8::1", "192.168.1.20"},
        {"not a date", "198.51.100.1", "x"},   // left out of the time line
        {"12/16/2014", "203.0.113.6", "192.168.1.20"},
        {"12/17/2014 9:00:00 AM", "2001:db8::2", "192.168.1.20"},
    };
    const std::time_t now = Local(2014, 12, 20);
    const Timeline t = BuildTimeline(rows, RegionalSettings::EnglishUnitedStates(), now);
    ASSERT_EQ(t.spans.size(), 4u);
    EXPECT_EQ(t.families, (std::vector<AddressFamily>{AddressFamily::IPv4, AddressFamily::IPv6}));
    EXPECT_EQ(t.spans[0].address, "203.0.113.5");
    EXPECT_EQ(t.spans[0].until, Local(2014, 12, 16));   // the next IPv4 change, not the IPv6 one
    EXPECT_EQ(t.spans[0].untilText, "12/16/2014");
    EXPECT_EQ(t.spans[1].until, Local(2014, 12, 17, 9));
    EXPECT_EQ(t.spans[2].until, now);
    EXPECT_EQ(t.spans[2].untilText, "");
    EXPECT_EQ(t.start, Local(2014, 12, 14, 15, 7, 9));
    EXPECT_EQ(t.end, now);
    EXPECT_EQ(SpanDescription(t.spans[0]), "203.0.113.5\nfrom 12/14/2014 3:07:09 PM\nuntil 12/16/2014");
    EXPECT_EQ(SpanDescription(t.spans[3]), "2001:db8::2\nfrom 12/17/2014 9:00:00 AM\nuntil now");
    // Spans follow one another on the line, and a short one is still wide enough to point at.
    const auto first = SpanEdges(t, t.spans[0], 100, 600, 4);
    const auto second = SpanEdges(t, t.spans[2], 100, 600, 4);
    EXPECT_EQ(first.first, 100);
    EXPECT_EQ(first.second, second.first);
    EXPECT_EQ(second.second, 700);
    EXPECT_TRUE(BuildTimeline({}, RegionalSettings::EnglishUnitedStates(), now).Empty());
}

// Records what is drawn, with a fixed text size.
class Recorder : public PrintCanvas {
public:
    std::vector<std::string> calls;
    int PageWidth() const override { return 4000; }
    int PageHeight() const override { return 6000; }
    int TextWidth(const std::string& text) const override { return 20 * static_cast<int>(text.size()); }
    int TextHeight(const std::string&) const override { return 40; }
    void TextOut(int, int, const std::string& text) override { calls.push_back("text " + text); }
    void Line(int, int, int, int) override { calls.push_back("line"); }
    void Rectangle(int, int, int, int) override { calls.push_back("rectangle"); }
    void FrameRectangle(int, int, int, int, PrintColour) override { calls.push_back("frame"); }
    void SetPenColour(PrintColour) override {}
    void SetBrushColour(PrintColour) override {}
    PrintOrientation Orientation() const override { return PrintOrientation::Portrait; }
    void SetOrientation(PrintOrientation) override {}
    void BeginJob() override { calls.push_back("begin"); }
    void NewPage() override { calls.push_back("page"); }
    void EndJob() override { calls.push_back("end"); }
};

TEST(HistoryTimeline, PrintedOnAPageOfItsOwnAfterTheTable) {
    const Timeline t = BuildTimeline({{"12/14/2014 3:07:09 PM", "203.0.113.5", "l"}, {"12/16/2014", "2001:db8::2", "l"}},
                                     RegionalSettings::EnglishUnitedStates(), Local(2014, 12, 20));
    Recorder printer;
    TimelinePrintPage page(printer, t, "Changes over Time");
    page.BeginJob();
    page.TextOut(0, 0, "the table");
    page.EndJob();
    const std::vector<std::string> expected = {"begin",          "text the table", "page",   "text Changes over Time",
                                               "text IPv4",      "rectangle",      "text 203.0.113.5", "text IPv6",
                                               "rectangle",      "text 2001:db8::2", "text 12/14/2014 3:07:09 PM",
                                               "text now",       "end"};
    EXPECT_EQ(printer.calls, expected);

    // Without a time line the job ends as the table left it.
    Recorder plain;
    const Timeline none;
    TimelinePrintPage nothing(plain, none, "Changes over Time");
    nothing.BeginJob();
    nothing.EndJob();
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
}  // namespace corvane
