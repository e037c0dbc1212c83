// When checks run: on the network's news (settle, spacing, nothing dropped), one at a time
// whoever asks, and what the settings say about both.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "service/check_runner.h"
#include "service/check_settings.h"
#include "service/network_check_schedule.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using TimePoint = NetworkCheckSchedule::TimePoint;

// Times are passed in rather than read from a clock, so these tests need no sleeping and give
// exact results.
TEST(NetworkCheckSchedule, SettlesAfterTheLatestNewsButNotForever) {
    const TimePoint t0{};
    NetworkCheckSchedule schedule;
    EXPECT_FALSE(schedule.Due());
    schedule.NoteChange(t0);
    EXPECT_EQ(schedule.Due(), t0 + NetworkCheckSchedule::kSettle);
    schedule.NoteChange(t0 + 300ms);
    // The settle is counted again from the later news, which moves the due time by 300 ms.
    EXPECT_EQ(schedule.Due(), t0 + 300ms + NetworkCheckSchedule::kSettle);
    // News that never stops still gets its check.
    for (auto at = 600ms; at < 5s; at += 300ms) schedule.NoteChange(t0 + at);
    // The last news comes at 4.8 s, yet the limit is counted from the first news at t0, so later
    // news cannot push the check past it.
    EXPECT_EQ(schedule.Due(), t0 + NetworkCheckSchedule::kLongestSettle);
}

TEST(NetworkCheckSchedule, NewsWithinTheSpacingWaitsForItsEndAndIsNeverDropped) {
    const TimePoint t0{};
    NetworkCheckSchedule schedule;
    schedule.NoteChange(t0);
    // Starting a check takes up the news noted so far, which is why nothing is due afterwards.
    schedule.NoteCheckStarted(t0 + 500ms);
    EXPECT_FALSE(schedule.Due());
    // A burst right after the check: one more check, when the spacing is over.
    for (auto at = 600ms; at < 2s; at += 100ms) schedule.NoteChange(t0 + at);
    // The spacing runs from the start of the last check at 500 ms, not from the news between 600
    // ms and 1.9 s.
    EXPECT_EQ(schedule.Due(), t0 + 500ms + NetworkCheckSchedule::kSpacing);
    // This one check covers the whole burst, so nothing is left over for another.
    schedule.NoteCheckStarted(t0 + 500ms + NetworkCheckSchedule::kSpacing);
    EXPECT_FALSE(schedule.Due());
    // Long after, news is checked after the settle alone.
    schedule.NoteChange(t0 + 60s);
    EXPECT_EQ(schedule.Due(), t0 + 60s + NetworkCheckSchedule::kSettle);
}

// The address serves as a marker that tells the tests which run a report came from.
CheckRun Report(CheckTrigger trigger, const std::string& address) {
    CheckRun run;
    run.report.trigger = trigger;
    run.report.address = address;
    return run;
}

// A check that runs until the test lets it end.
struct HeldCheck {
    // A promise can be fulfilled only once, so just the first run may set it.
    std::promise<void> started;
    std::promise<void> release;
    // Must stay below release: members are initialised in the order of declaration, and this one
    // takes its future from release.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int> runs{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};

    // The returned function keeps a pointer to this object, so the object must outlive the
    // runner's use of it.
    CheckRunner::Check Function() {
        return [this](CheckTrigger trigger) {
            const int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            const int number = ++runs;
            // Only the first run blocks; later ones pass straight through, so the test needs a
            // single release.
            if (number == 1) {
                started.set_value();
                released.wait();
            }
            --running;
            return Report(trigger, "run " + std::to_string(number));
        };
    }
};

TEST(CheckRunner, CheckNowJoinsTheRunningCheckAndOthersWaitOrSkip) {
    HeldCheck held;
    CheckRunner runner;
    runner.SetCheck(held.Function());
    auto first = std::async(std::launch::async, [&] { return runner.Run(CheckTrigger::Timer); });
    // Without this wait the runner might still be idle, and RunIfIdle below would start a check
    // itself.
    held.started.get_future().wait();

    EXPECT_FALSE(runner.RunIfIdle(CheckTrigger::Timer));  // a tick while a check runs is dropped
    auto joined = std::async(std::launch::async, [&] { return runner.RunOrJoin(CheckTrigger::CheckNow); });
    auto after = std::async(std::launch::async, [&] { return runner.Run(CheckTrigger::Network); });
    // The timeout shows that the joiner is held until the check ends. It also gives both new
    // threads time to reach the runner before the release; a joiner arriving later would run its
    // own check.
    EXPECT_EQ(joined.wait_for(200ms), std::future_status::timeout);
    held.release.set_value();

    EXPECT_EQ(first.get().report.address, "run 1");
    EXPECT_EQ(joined.get().report.address, "run 1");  // the running check's report, no check of its own
    const CheckRun network = after.get();
    EXPECT_EQ(network.report.address, "run 2");       // a check of its own, after the running one
    EXPECT_EQ(network.report.trigger, CheckTrigger::Network);
    // Three callers were answered by two runs, because the joiner shared the first.
    EXPECT_EQ(held.runs, 2);
    EXPECT_EQ(held.mostAtOnce, 1);
    EXPECT_EQ(runner.Status(0).last->address, "run 2");

    // Idle, Check Now runs a check of its own.
    EXPECT_EQ(runner.RunOrJoin(CheckTrigger::CheckNow).report.address, "run 3");
}

TEST(CheckRunner, AnErrorOfTheCheckIsReportedAndKeptForTheCaller) {
    CheckRunner runner;
    EXPECT_EQ(runner.Run(CheckTrigger::Start).report.outcome, CheckOutcome::Failed);  // no check set yet
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    runner.SetCheck([](CheckTrigger) -> CheckRun { throw std::runtime_error("hive gone"); });
    const CheckRun run = runner.Run(CheckTrigger::Reload, [] {});
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.report.outcome, CheckOutcome::Failed);
    EXPECT_EQ(run.report.reason, "hive gone");
    // The check threw before it could return a report, so the trigger here was filled in by the
    // runner.
    EXPECT_EQ(run.report.trigger, CheckTrigger::Reload);
}

TEST(CheckRunner, TheNextTimerCheckFollowsTheScheduleFromItsStart) {
    CheckRunner runner;
    EXPECT_FALSE(runner.Status(1000).nextTimerCheck);
    runner.SetTimerSchedule(std::chrono::system_clock::from_time_t(1000), 30min);
    EXPECT_EQ(runner.Status(1000).nextTimerCheck, 1000 + 1800);
    EXPECT_EQ(runner.Status(1000 + 1799).nextTimerCheck, 1000 + 1800);
    // A tick due at this very second counts as past: 1000 + 1800 already gives the one after it,
    // 1000 + 3600.
    EXPECT_EQ(runner.Status(1000 + 1800).nextTimerCheck, 1000 + 3600);
    // 4000 s after the start two intervals of 1800 s have passed, so the third, at 5400 s, is
    // next.
    EXPECT_EQ(runner.Status(1000 + 4000).nextTimerCheck, 1000 + 5400);
}

class CheckSettingsTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so the override is cleared before and after
    // each test; a leftover value would replace the interval the others expect.
    void SetUp() override { unsetenv("CORVANE_CHECK_INTERVAL_MS"); }
    void TearDown() override { unsetenv("CORVANE_CHECK_INTERVAL_MS"); }
    void Dword(std::string_view name, std::uint32_t value) {
        hive.WriteValue(kSettingsKey, name, ValueType::REG_DWORD, DwordValueData(value));
    }
    test::TempDir dir;
    Hive hive{dir / "registry.db"};
};

TEST_F(CheckSettingsTest, DefaultsChosenValuesAndTheEnvironmentOverride) {
    CheckSettings settings = ReadCheckSettings(hive);
    EXPECT_TRUE(settings.onNetworkChange);
    EXPECT_EQ(settings.interval, 30min);

    Dword(check_setting::kOnNetworkChange, 0);
    Dword(check_setting::kIntervalMinutes, 5);
    settings = ReadCheckSettings(hive);
    EXPECT_FALSE(settings.onNetworkChange);
    EXPECT_EQ(settings.interval, 5min);

    Dword(check_setting::kIntervalMinutes, 1440);
    // 1440 is the highest value accepted; the next test shows 1441 refused.
    EXPECT_EQ(ReadCheckSettings(hive).interval, 1440min);

    setenv("CORVANE_CHECK_INTERVAL_MS", "250", 1);
    // The override wins over the stored 1440 minutes, and it is not bound to the setting's minimum
    // of one minute.
    EXPECT_EQ(ReadCheckSettings(hive).interval, 250ms);
}

TEST_F(CheckSettingsTest, AValueOutOfRangeOrOfAnotherTypeCountsAsUnsetAndIsLogged) {
    const test::TempDir logDir;
    setenv("CORVANE_EVENT_LOG", (logDir / "events").c_str(), 1);
    // These are the nearest values outside the range on either side. Both fall back to the default
    // of 30 and are not clamped to 1 or 1440.
    for (std::uint32_t minutes : {0u, 1441u}) {
        Dword(check_setting::kIntervalMinutes, minutes);
        EXPECT_EQ(ReadCheckSettings(hive).interval, 30min) << minutes;
    }
    hive.WriteValue(kSettingsKey, check_setting::kOnNetworkChange, ValueType::REG_SZ, StringValueData("0"));
    // The text "0" is not converted to a number; if it were, this would be false.
    EXPECT_TRUE(ReadCheckSettings(hive).onNetworkChange);
    // TearDown clears only the interval variable, so this one is removed here, before logDir and
    // the log in it go away.
    unsetenv("CORVANE_EVENT_LOG");
    const std::string log = test::ReadFile(logDir / "events");
    EXPECT_NE(log.find("CheckIntervalMinutes is 0, not from 1 to 1440; it is ignored and 30 applies"), std::string::npos)
        << log;
    // The second bad value has its own entry, so the first did not silence it.
    EXPECT_NE(log.find("CheckIntervalMinutes is 1441"), std::string::npos) << log;
    EXPECT_NE(log.find("CheckOnNetworkChange cannot be read"), std::string::npos) << log;
}

}  // namespace
}  // namespace corvane
