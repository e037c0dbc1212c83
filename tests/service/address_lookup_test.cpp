#include "service/address_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;

// Real pages, a clock the test moves by hand, and the event log in a file of the test's own.
class AddressLookupTest : public ::testing::Test {
protected:
    std::vector<std::string> Events() {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadFile(dir / "events"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The pages carry a key in their query, as some lookup services want.
    std::string Lookup(bool strict) {
        return lookup.Lookup({first.Url("/getIP3.php?key=Query-Secret"), second.Url("/ip?key=Query-Secret")}, strict);
    }

    test::TempDir dir;
    test::ScopedEnv eventLog{"CORVANE_EVENT_LOG", (dir / "events").c_str()};
    test::LookupPage first, second;
    PublicIPLookup http{LookupTimeouts{2000ms, 3000ms}};
    std::chrono::steady_clock::time_point now{};
    AddressLookup lookup{http, AddressFamily::IPv4, [this] { return now; }};
};

TEST_F(AddressLookupTest, FirstGoodReplyCountsAndLaterPagesAreNotAsked) {
    const struct {
        const char* name;
        PageReply firstReply;
        bool strict;
        std::string expected;
        std::size_t secondAsked;
    } cases[] = {
        {"first answers", PageReply::Address("203.0.113.5"), true, "203.0.113.5", 0},
        {"first down", PageReply::Status(503), true, "198.51.100.7", 1},
        {"first closes", PageReply::Close(), true, "198.51.100.7", 1},
        {"first empty", PageReply::Address(""), false, "198.51.100.7\n", 1},
        {"first not an address", PageReply::Address("<html>login</html>"), true, "198.51.100.7", 1},
        {"not strict takes any text", PageReply::Address("<html>login</html>"), false, "<html>login</html>", 0},
        {"strict trims", PageReply::Address(" 203.0.113.5\r\n"), true, "203.0.113.5", 0},
        {"not strict keeps the line break", PageReply::Address("203.0.113.5\n"), false, "203.0.113.5\n", 0},
    };
    for (const auto& c : cases) {
        first.SetScript({c.firstReply});
        second.SetScript({PageReply::Address("198.51.100.7\n")});
        const std::size_t before = second.RequestCount();
        EXPECT_EQ(Lookup(c.strict), c.expected) << c.name;
        EXPECT_EQ(second.RequestCount() - before, c.secondAsked) << c.name;
    }
}

TEST_F(AddressLookupTest, RejectedReplyIsReportedOncePerPageAndHour) {
    first.SetScript({PageReply::Address("<!DOCTYPE html>\n<p>Please sign in to the hotel network</p>" + std::string(100, '.'))});
    second.SetScript({PageReply::Address("198.51.100.7")});
    EXPECT_EQ(Lookup(true), "198.51.100.7");
    now += 59min;
    EXPECT_EQ(Lookup(true), "198.51.100.7");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0],
              "CorvaneSvc\twarning\tPublic IPv4 address lookup: the reply of " + first.Origin() +
                  " is not an IPv4 address and was ignored (158 bytes): \"<!DOCTYPE html>\\n<p>Please sign in to the "
                  "hotel network</p>" + std::string(22, '.') + "\"");
    now += 1min;
    EXPECT_EQ(Lookup(true), "198.51.100.7");
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(AddressLookupTest, FailuresAreReportedWhenTheyStartHourlyWhileTheyLastAndOnceWhenTheyEnd) {
    first.SetScript({PageReply::Status(500)});
    second.SetScript({PageReply::Address("not an address")});
    EXPECT_EQ(Lookup(true), "");
    now += 30min;
    EXPECT_EQ(Lookup(true), "");
    const std::vector<std::string> afterTwo = Events();
    ASSERT_EQ(afterTwo.size(), 2u);  // the rejection and the failure
    EXPECT_EQ(afterTwo[1], "CorvaneSvc\twarning\tPublic IPv4 address lookup failed: " + first.Origin() +
                               ": HTTP status 500; " + second.Origin() + ": the reply is not an IPv4 address");
    now += 30min;
    EXPECT_EQ(Lookup(true), "");
    ASSERT_EQ(Events().size(), 4u);  // an hour on: the rejection again, and the failure
    EXPECT_EQ(Events()[3].rfind("CorvaneSvc\twarning\tPublic IPv4 address lookup still fails: ", 0), 0u) << Events()[3];

    second.SetScript({PageReply::Address("198.51.100.7")});
    EXPECT_EQ(Lookup(true), "198.51.100.7");
    EXPECT_EQ(Lookup(true), "198.51.100.7");
    ASSERT_EQ(Events().size(), 5u);
    EXPECT_EQ(Events()[4], "CorvaneSvc\tinformation\tPublic IPv4 address lookup works again: " + second.Origin() +
                               " answered");
    // A new run of failures is reported at once.
    second.SetScript({PageReply::Status(404)});
    EXPECT_EQ(Lookup(true), "");
    EXPECT_EQ(Events().size(), 6u);
}

TEST_F(AddressLookupTest, TimeOutAndSizeAreNamedAndAStopIsNoFailure) {
    first.SetScript({PageReply::Hang()});
    second.SetScript({PageReply::Address(std::string((1 << 20) + 10, '1'))});
    EXPECT_EQ(Lookup(false), "");
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_NE(Events()[0].find(first.Origin() + ": time-out ("), std::string::npos) << Events()[0];
    EXPECT_NE(Events()[0].find(second.Origin() + ": reply over 1 MiB"), std::string::npos) << Events()[0];

    http.RequestStop();
    now += 2h;
    EXPECT_EQ(Lookup(false), "");
    EXPECT_EQ(Events().size(), 1u);
}

TEST(PageForLog, ShowsSchemeAndHostOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:secret@ip.test:8443/x@y", "https://ip.test:8443"},
        {"http://ip.test/a@b?key=secret#f", "http://ip.test"},
        {"https://ip.test?key=secret", "https://ip.test"},
        {"https://ip.test#secret", "https://ip.test"},
        {"http://[2001:db8::1]:8080/ip", "http://[2001:db8::1]:8080"},
        {"not a url?key=secret", "(address not shown)"},
        {"://secret", "(address not shown)"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(PageForLog(url), shown) << url;
}

}  // namespace
}  // namespace corvane
