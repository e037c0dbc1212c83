// The router watch: news only when the router's answer changes, and only announcements that
// are well formed.
#include <gtest/gtest.h>

#include <atomic>

#include "sources/router_watch.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Drives RouterWatch with a stub in place of a router, then feeds its announcement reader raw
// bytes. The watch calls the stub from another thread, so test and stub share atomics, and
// TakeNews shows whether an answer differed from the one before.
TEST(RouterWatch, PollTellsAChangedAnswerOnly) {
    std::atomic<int> asked{0};
    std::atomic<bool> moved{false};
    RouterWatch watch(1s, [&](const std::stop_token&) {
        ++asked;
        RouterAnswer a;
        a.address = moved ? "198.51.100.8" : "198.51.100.7";
        return a;
    });
    // The count rises on entry to the stub, so a second call means the first answer has been
    // returned.
    ASSERT_TRUE(test::WaitUntil([&] { return asked >= 2; }, 30s));
    EXPECT_FALSE(watch.TakeNews()) << "the same answer again is no news";
    moved = true;
    EXPECT_TRUE(test::WaitUntil([&] { return watch.TakeNews(); }, 30s));
    const int after = asked;
    ASSERT_TRUE(test::WaitUntil([&] { return asked >= after + 2; }, 30s));
    EXPECT_FALSE(watch.TakeNews());
}

TEST(RouterWatch, ReadsOnlyWellFormedAnnouncements) {
    struct Case {
        std::vector<unsigned char> bytes;
        std::optional<std::string> address;
    };
    // Twelve bytes exactly, the last four being the address. Each bad case changes one thing in
    // the good one, so a single check has to refuse it.
    const Case cases[] = {
        {{0, 128, 0, 0, 0, 0, 4, 210, 11, 22, 33, 44}, "11.22.33.44"},
        {{0, 128, 0, 3, 0, 0, 4, 210, 11, 22, 33, 44}, std::nullopt},      // result 3
        {{1, 128, 0, 0, 0, 0, 4, 210, 11, 22, 33, 44}, std::nullopt},      // another version
        {{0, 129, 0, 0, 0, 0, 4, 210, 11, 22, 33, 44}, std::nullopt},      // a mapping reply
        {{0, 128, 0, 0, 0, 0, 4, 210, 11, 22, 33}, std::nullopt},          // short
        {{0, 128, 0, 0, 0, 0, 4, 210, 11, 22, 33, 44, 0}, std::nullopt},   // long
    };
    for (const Case& c : cases) EXPECT_EQ(RouterWatch::ReadAnnouncement(c.bytes.data(), c.bytes.size()), c.address);
}

}  // namespace
}  // namespace corvane
