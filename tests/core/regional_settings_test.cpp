/*
 * Checks how log dates and times are written in regional forms. Settings are built by hand, from
 * named values with a fallback, from locale patterns or from the process locale, and are then
 * mostly judged by formatting a fixed moment, usually 14 December 2014 at 15:07:09. That way the
 * tests cover the mapping into settings and the formatter together. The last test checks that the
 * local clock follows TZ.
 */
#include "core/regional_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace corvane {
namespace {

using test::ScopedEnv;


RegionalSettings German() {
    RegionalSettings r;
    // The slashes are placeholders for dateSeparator, so this pattern gives 14.12.2014.
    r.shortDate = "dd/MM/yyyy";
    r.dateSeparator = ".";
    r.timeSeparator = ":";
    r.leadingZeroHour = true;
    r.twentyFourHour = true;
    // With a 24-hour clock no marker is written, so both texts may be empty.
    r.amText = "";
    r.pmText = "";
    return r;
}

// The hour fields keep their defaults, which the expected texts show to be a 12-hour clock without
// a leading zero: 15:07:09 becomes "PM 3:07:09".
RegionalSettings MarkerFirst() {
    RegionalSettings r;
    r.shortDate = "yyyy-MM-dd";
    r.dateSeparator = "-";
    r.markerFirst = true;
    r.amText = "AM";
    r.pmText = "PM";
    return r;
}

struct FormatCase {
    // Used as the test name suffix, so it must be unique within the suite and keep to letters,
    // digits and underscores.
    const char* name;
    RegionalSettings settings;
    std::tm when;
    const char* expected;
};

class LogDateTimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LogDateTimeFormat, MatchesTheRegionalForm) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(c.settings.FormatLogDateTime(c.when), c.expected);
}

// The settings come in by value, so the change stays in the returned copy.
RegionalSettings With(RegionalSettings r, bool leadingZero) {
    r.leadingZeroHour = leadingZero;
    return r;
}

RegionalSettings TwentyFourNoZero() {
    RegionalSettings r = German();
    r.leadingZeroHour = false;
    return r;
}

RegionalSettings SeparatorDash() {
    RegionalSettings r;
    r.shortDate = "d/M/yyyy";
    // Differs from the slash in the pattern on purpose: "d/M/yyyy" has to come out as 4-12-2014,
    // which a formatter copying the slash would miss.
    r.dateSeparator = "-";
    r.timeSeparator = ".";
    return r;
}

RegionalSettings NamesAndQuotes() {
    RegionalSettings r;
    // Text in single quotes is copied without the quotes, and ddd and MMM give short names: "Sun
    // 14 Dec of 2014".
    r.shortDate = "ddd d MMM 'of' yyyy";
    return r;
}

// A time of exactly 00:00:00 is left out and the date stands alone; one second later it is back as
// 12:00:01 AM. On the 12-hour clock hours 0 and 12 both show as 12 and 15 shows as 3, while the
// 24-hour clock keeps 00. Minutes and seconds have two digits whatever the leading-zero setting,
// which affects the hour alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogDateTimeFormat,
    ::testing::Values(
        FormatCase{"UsAfternoon", RegionalSettings::EnglishUnitedStates(), test::CalendarTime(2014, 12, 14, 15, 7, 9),
                   "12/14/2014 3:07:09 PM"},
        FormatCase{"UsMidnightHasNoTime", RegionalSettings::EnglishUnitedStates(), test::CalendarTime(2014, 12, 14, 0, 0, 0),
                   "12/14/2014"},
        FormatCase{"UsOneSecondPastMidnight", RegionalSettings::EnglishUnitedStates(),
                   test::CalendarTime(2014, 12, 14, 0, 0, 1), "12/14/2014 12:00:01 AM"},
        FormatCase{"UsNoon", RegionalSettings::EnglishUnitedStates(), test::CalendarTime(2014, 12, 14, 12, 0, 0),
                   "12/14/2014 12:00:00 PM"},
        FormatCase{"UsBeforeNoon", RegionalSettings::EnglishUnitedStates(), test::CalendarTime(2014, 1, 5, 11, 59, 59),
                   "1/5/2014 11:59:59 AM"},
        FormatCase{"UsLeadingZero", With(RegionalSettings::EnglishUnitedStates(), true),
                   test::CalendarTime(2014, 12, 14, 15, 7, 9), "12/14/2014 03:07:09 PM"},
        FormatCase{"TwentyFourHourLeadingZero", German(), test::CalendarTime(2014, 12, 14, 9, 5, 3), "14.12.2014 09:05:03"},
        FormatCase{"TwentyFourHourAfternoon", German(), test::CalendarTime(2014, 12, 14, 15, 7, 9), "14.12.2014 15:07:09"},
        FormatCase{"TwentyFourHourNoZero", TwentyFourNoZero(), test::CalendarTime(2014, 3, 1, 9, 5, 3), "01.03.2014 9:05:03"},
        FormatCase{"TwentyFourHourMidnight", German(), test::CalendarTime(2014, 12, 14, 0, 0, 0), "14.12.2014"},
        FormatCase{"TwentyFourHourZeroHour", German(), test::CalendarTime(2014, 12, 14, 0, 30, 0), "14.12.2014 00:30:00"},
        FormatCase{"MarkerFirstAfternoon", MarkerFirst(), test::CalendarTime(2014, 12, 14, 15, 7, 9), "2014-12-14 PM 3:07:09"},
        FormatCase{"MarkerFirstMorning", MarkerFirst(), test::CalendarTime(2014, 12, 14, 8, 7, 9), "2014-12-14 AM 8:07:09"},
        FormatCase{"SlashStandsForTheSeparator", SeparatorDash(), test::CalendarTime(2014, 12, 4, 15, 7, 9),
                   "4-12-2014 3.07.09 PM"},
        FormatCase{"NamesAndQuotedText", NamesAndQuotes(), test::CalendarTime(2014, 12, 14, 0, 0, 0), "Sun 14 Dec of 2014"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegionalSettings, FromValuesTakesWhatIsThereAndKeepsTheRest) {
    std::map<std::string, std::string> values = {
        {"sShortDate", "dd/MM/yyyy"}, {"sDate", "."}, {"iTime", "1"}, {"iTLZero", "1"}};
    // The map is captured by reference, so assigning new values below changes what the same lookup
    // finds. A missing name gives nullopt, which tells FromValues to keep the fallback's field.
    auto lookup = [&values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    RegionalSettings r = RegionalSettings::FromValues(lookup, RegionalSettings::EnglishUnitedStates());
    // Here iTime "1" selects the 24-hour clock and iTLZero "1" the leading zero of the hour.
    EXPECT_EQ(r.FormatLogDateTime(test::CalendarTime(2014, 12, 14, 15, 7, 9)), "14.12.2014 15:07:09");
    EXPECT_EQ(r.timeSeparator, ":");  // kept from the fallback
    EXPECT_FALSE(r.markerFirst);

    // iTimePrefix "1" moves the marker before the time, s2359 supplies the afternoon marker and
    // sTime the separator. The date pattern is absent this time, so the date returns to the United
    // States form.
    values = {{"iTimePrefix", "1"}, {"s1159", "vorm."}, {"s2359", "nachm."}, {"sTime", "."}};
    r = RegionalSettings::FromValues(lookup, RegionalSettings::EnglishUnitedStates());
    EXPECT_EQ(r.FormatLogDateTime(test::CalendarTime(2014, 12, 14, 15, 7, 9)), "12/14/2014 nachm. 3.07.09");
}

struct LanginfoCase {
    const char* name;
    const char* dateFormat;
    const char* timeFormat;
    // Used when timeFormat is %r, which has no hour pattern of its own.
    const char* timeFormatAmPm;
    const char* am;
    const char* pm;
    const char* expected;  // 14 December 2014, 15:07:09
};

class FromLanginfo : public ::testing::TestWithParam<LanginfoCase> {};

TEST_P(FromLanginfo, MapsTheLocalePatterns) {
    const LanginfoCase& c = GetParam();
    RegionalSettings r = RegionalSettings::FromLanginfo(c.dateFormat, c.timeFormat, c.timeFormatAmPm, c.am, c.pm);
    EXPECT_EQ(r.FormatLogDateTime(test::CalendarTime(2014, 12, 14, 15, 7, 9)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FromLanginfo,
    ::testing::Values(
        LanginfoCase{"EnUs", "%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM", "12/14/2014 03:07:09 PM"},
        LanginfoCase{"DeDe", "%d.%m.%Y", "%T", "", "", "", "14.12.2014 15:07:09"},
        LanginfoCase{"EnGb", "%d/%m/%y", "%T", "%l:%M:%S %P %Z", "am", "pm", "14/12/14 15:07:09"},
        LanginfoCase{"MarkerFirstNoZero", "%Y-%m-%d", "%p %l:%M:%S", "", "AM", "PM", "2014-12-14 PM 3:07:09"},
        LanginfoCase{"TwelveHourWithoutMarkers", "%F", "%I.%M.%S", "", "", "", "2014-12-14 15.07.09"},
        LanginfoCase{"LettersInDateStayText", "%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", "%H:%M:%S", "", "",
                     "", "2014\xEB\x85\x84 12\xEC\x9B\x94 14\xEC\x9D\xBC 15:07:09"},
        LanginfoCase{"NoHourFallsBackToUs", "%d.%m.%Y", "", "", "", "", "14.12.2014 3:07:09 PM"}),
    [](const auto& info) { return std::string(info.param.name); });


TEST(RegionalSettings, ProcessLocaleWithoutARealLocaleIsEnglishUnitedStates) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        // LC_ALL outranks the other locale variables, so the settings of the machine running the
        // test don't matter.
        ScopedEnv all("LC_ALL", name);
        RegionalSettings r = RegionalSettings::FromProcessLocale();
        // The hour has no leading zero, unlike the 03 that the en-US locale patterns give above,
        // so this tells the built-in fallback from a locale that was read.
        EXPECT_EQ(r.FormatLogDateTime(test::CalendarTime(2014, 12, 14, 15, 7, 9)), "12/14/2014 3:07:09 PM") << name;
    }
}

TEST(RegionalSettings, LocalTimeNowHonoursTz) {
    // Three hours east of UTC against UTC itself; retried if a minute turns in between.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::tm utc{}, east{};
        {
            ScopedEnv tz("TZ", "UTC0");
            utc = LocalTimeNow();
        }
        {
            // POSIX zone offsets count westward, so -3 lies three hours east of UTC.
            ScopedEnv tz("TZ", "EAST-3");
            east = LocalTimeNow();
        }
        // Differing minutes mean that the clock moved on between the two readings, perhaps across
        // an hour, so the hours can't be compared.
        if (utc.tm_min != east.tm_min) continue;
        // Adding 24 before the remainder covers a change of day: 01 against 22 is -21, plus 24
        // gives 3.
        EXPECT_EQ((east.tm_hour - utc.tm_hour + 24) % 24, 3);
        return;
    }
    FAIL() << "the clock kept turning minutes";
}

}  // namespace
}  // namespace corvane
