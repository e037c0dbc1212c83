/*
 * Checks that a CheckStatus survives being written as a list of strings and read back, and that
 * its report reads well as text. CheckStatusList puts a line count in front of the fields, and
 * ReadCheckStatusList turns the list back into a status or throws ControlMalformedError.
 * DescribeCheck, CheckTimeText, LastCheckLine and NextCheckLine build the wording people see.
 */
#include "core/check_report.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corvane {
namespace {

TEST(CheckReportList, CarriesEveryOutcomeAndTriggerBothWays) {
    // Five triggers times four outcomes give 20 round trips, so a value whose written word is not
    // read back as itself fails here.
    for (CheckTrigger trigger : {CheckTrigger::Start, CheckTrigger::Timer, CheckTrigger::Network,
                                 CheckTrigger::CheckNow, CheckTrigger::Reload}) {
        for (CheckOutcome outcome : {CheckOutcome::Unchanged, CheckOutcome::Changed, CheckOutcome::LookupFailed,
                                     CheckOutcome::Failed}) {
            CheckStatus status;
            status.last = CheckReport{1'800'000'000, trigger, outcome, "203.0.113.5", "203.0.113.6", "why"};
            status.nextTimerCheck = 1'800'000'600;
            const StringList list = CheckStatusList(status);
            // The list has eight elements because the count comes first: "7" stands for the seven
            // lines after it. The size is asserted before any element is indexed.
            ASSERT_EQ(list.size(), 8u);
            EXPECT_EQ(list[0], "7");
            const CheckStatus read = ReadCheckStatusList(list);
            ASSERT_TRUE(read.last);
            EXPECT_EQ(read.last->when, 1'800'000'000);
            EXPECT_EQ(read.last->trigger, trigger);
            EXPECT_EQ(read.last->outcome, outcome);
            EXPECT_EQ(read.last->previous, "203.0.113.5");
            EXPECT_EQ(read.last->address, "203.0.113.6");
            EXPECT_EQ(read.last->reason, "why");
            EXPECT_EQ(read.nextTimerCheck, 1'800'000'600);
        }
    }
}

TEST(CheckReportList, BeforeTheFirstCheckLinesAreEmptyAndLineBreaksNeverSplitALine) {
    const StringList none = CheckStatusList({});
    // A status without a report still writes all seven lines, so each field keeps its position;
    // the empty ones read back as absent, not as zero.
    EXPECT_EQ(none, (StringList{"7", "", "", "", "", "", "", ""}));
    const CheckStatus read = ReadCheckStatusList(none);
    EXPECT_FALSE(read.last);
    EXPECT_FALSE(read.nextTimerCheck);

    CheckStatus status;
    // Each CR and each LF becomes one space, so "\r\n" leaves two spaces and "\n" one. A line
    // break kept in a field could shift all the fields after it.
    status.last = CheckReport{1, CheckTrigger::Timer, CheckOutcome::Changed, "203.0.113.5\r\n", "203.0.113.6\n", "a\nb"};
    const StringList list = CheckStatusList(status);
    EXPECT_EQ(list[4], "203.0.113.5  ");
    EXPECT_EQ(list[5], "203.0.113.6 ");
    EXPECT_EQ(list[6], "a b");
}

TEST(CheckReportList, ANewerServicesExtraLinesAreIgnoredAndBrokenOnesRefused) {
    StringList longer = CheckStatusList({});
    // The count stays "7" while eight lines follow it, and the reader must accept the surplus.
    longer.push_back("something newer");
    EXPECT_NO_THROW(ReadCheckStatusList(longer));

    // One fault per list: fewer than seven lines even though the count matches, a time with a
    // trailing letter, an unknown trigger, an unknown outcome, and a next check that is no number.
    const std::vector<StringList> broken = {
        {"3", "", "", ""},
        {"7", "12x", "timer", "unchanged", "", "", "", ""},
        {"7", "12", "tomorrow", "unchanged", "", "", "", ""},
        {"7", "12", "timer", "perhaps", "", "", "", ""},
        {"7", "", "", "", "", "", "", "soon"},
    };
    for (const StringList& list : broken) EXPECT_THROW(ReadCheckStatusList(list), ControlMalformedError) << list[1];
}

TEST(CheckReportList, TheReachabilityVerdictIsALineAfterTheOthersOnlyWhenJudged) {
    CheckStatus status;
    status.last = CheckReport{1'800'000'000, CheckTrigger::Timer, CheckOutcome::Unchanged, "", "203.0.113.6", ""};
    EXPECT_EQ(CheckStatusList(status).size(), 8u) << "not judged: the reply as before";
    // An empty verdict adds no line. Once set, it raises the count to "8" and lands at index 8,
    // leaving the earlier indexes alone. Cutting that last element off again leaves a count of 8
    // over seven lines, which is still read.
    status.reachability = "cgnat";
    const StringList list = CheckStatusList(status);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[0], "8");
    EXPECT_EQ(list[8], "cgnat");
    const CheckStatus read = ReadCheckStatusList(list);
    EXPECT_EQ(read.reachability, "cgnat");
    EXPECT_EQ(read.last->address, "203.0.113.6");
    // A reader of the first seven lines reads them as before.
    EXPECT_EQ(ReadCheckStatusList(StringList(list.begin(), list.begin() + 8)).last->address, "203.0.113.6");
}

TEST(CheckReportText, SaysWhatWasFound) {
    struct Case {
        CheckOutcome outcome;
        const char* previous;
        const char* address;
        const char* reason;
        const char* text;
    };
    // The previous address decides between "changed from ... to ..." and "changed to ...", and the
    // two failure outcomes show the reason instead of an address.
    const Case cases[] = {
        {CheckOutcome::Unchanged, "", "203.0.113.5", "", "no change"},
        {CheckOutcome::Changed, "203.0.113.5", "203.0.113.6", "", "changed from 203.0.113.5 to 203.0.113.6"},
        {CheckOutcome::Changed, "", "203.0.113.6", "", "changed to 203.0.113.6"},
        {CheckOutcome::LookupFailed, "", "", "https://a.test/: time-out", "lookup failed: https://a.test/: time-out"},
        {CheckOutcome::Failed, "", "", "Mail server refused", "failed: Mail server refused"},
    };
    for (const Case& c : cases) {
        const CheckReport report{0, CheckTrigger::Timer, c.outcome, c.previous, c.address, c.reason};
        EXPECT_EQ(DescribeCheck(report), c.text);
    }
}

TEST(CheckReportText, ShowsTheTimeOfDayTodayAndTheDateOtherwise) {
    // The expected clock times are in UTC, so the zone is set and tzset makes the C library take
    // it up before a time is formatted.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t now = 1'800'000'000;  // 2027-01-15 08:00:00 UTC
    // One minute before 08:00 is the same day, so the time alone is shown; 86,400 seconds before
    // is the previous day, so the date is added.
    EXPECT_EQ(CheckTimeText(now - 60, now), "07:59");
    EXPECT_EQ(CheckTimeText(now - 86'400, now), "2027-01-14 08:00");
    const CheckReport report{now - 3600, CheckTrigger::Timer, CheckOutcome::Unchanged, "", "203.0.113.5", ""};
    EXPECT_EQ(LastCheckLine(report, now), "Last check: 07:00, no change");
    EXPECT_EQ(NextCheckLine(now + 1800, now), "Next check: 08:30");
}

}  // namespace
}  // namespace corvane
