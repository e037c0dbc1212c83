/*
 * Runs PublicIPLookup against a scripted page on the loopback interface and checks both the answer
 * and the requests that the page received. LookupPublicIPAddress returns the body or an empty
 * text, while FetchPage also tells a failure from a stop and gives the reason. The tests cover
 * replies, request headers and cookies, proxy variables, foreign schemes, time-outs, stopping from
 * another thread and the IPv6-only network. Counting requests at the page shows whether a lookup
 * went out at all, which an empty answer cannot show.
 */
#include "service/public_ip_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "support/lookup_page.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::PageReply;

class PublicIPLookupTest : public ::testing::Test {
protected:
    test::LookupPage page;
};

struct ReplyCase {
    const char* name;
    PageReply reply;
    std::string expected;
};

TEST_F(PublicIPLookupTest, WholeBodyOfASuccessfulReplyElseEmpty) {
    // The body is not trimmed, checked for an address or cut at a NUL. That row passes a length of
    // 9 (seven characters, the NUL and the "x"), since the literal alone would end at the NUL.
    const ReplyCase cases[] = {
        {"plain", PageReply::Address("203.0.113.5"), "203.0.113.5"},
        {"trailing line break kept", PageReply::Address("203.0.113.5\r\n"), "203.0.113.5\r\n"},
        {"any text", PageReply::Address("  not an address "), "  not an address "},
        {"NUL kept", PageReply::Address(std::string("1.2.3.4\0x", 9)), std::string("1.2.3.4\0x", 9)},
        {"other 2xx", PageReply{203, "203.0.113.6", {}, false, false, 0}, "203.0.113.6"},
        {"empty body", PageReply::Address(""), ""},
        {"server error", PageReply::Status(500), ""},
        {"not found", PageReply::Status(404), ""},
        {"redirect", PageReply::Redirect(page.Url("/elsewhere")), ""},
        {"moved", PageReply{301, "203.0.113.7", page.Url("/elsewhere"), false, false, 0}, ""},
        {"closed without reply", PageReply::Close(), ""},
    };
    for (const ReplyCase& c : cases) {
        // A fresh client each time: a reused connection that closes without a reply is
        // retried once on a new one, which is the client's own business.
        PublicIPLookup lookup;
        page.SetScript({c.reply, PageReply::Address("203.0.113.99")});
        // The page is shared by the rows and its count keeps growing, so the check compares
        // against the count before this lookup.
        const std::size_t before = page.RequestCount();
        EXPECT_EQ(lookup.LookupPublicIPAddress(page.Url()), c.expected) << c.name;
        // One request per lookup; a redirection is not followed.
        EXPECT_EQ(page.RequestCount(), before + 1) << c.name;
    }
}

TEST_F(PublicIPLookupTest, SendsTheRequestAsTheServiceAlwaysHasAndKeepsCookies) {
    page.SetScript({PageReply::Address("203.0.113.5")});
    PublicIPLookup lookup;
    ASSERT_EQ(lookup.LookupPublicIPAddress(page.Url()), "203.0.113.5");
    ASSERT_EQ(lookup.LookupPublicIPAddress(page.Url()), "203.0.113.5");
    auto requests = page.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/getIP3.php");
    EXPECT_EQ(requests[0].version, "HTTP/1.1");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, */*");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(requests[0].Header("Cookie"), "");
    // The page's first reply set this cookie. It comes back because both lookups go through the
    // same PublicIPLookup, which keeps cookies between calls.
    EXPECT_EQ(requests[1].Header("Cookie"), "visit=0");
}

TEST_F(PublicIPLookupTest, IgnoresProxyVariables) {
    // Nothing is expected to listen on this port, so a lookup that went through the proxy would
    // come back empty instead of with the address.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        setenv(name, deadProxy.c_str(), 1);
    }
    page.SetScript({PageReply::Address("203.0.113.5")});
    PublicIPLookup lookup;
    std::string reply = lookup.LookupPublicIPAddress(page.Url());
    // The variables belong to the whole process, so they are removed before the check and do not
    // reach the tests that run later.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        unsetenv(name);
    }
    EXPECT_EQ(reply, "203.0.113.5");
}

TEST_F(PublicIPLookupTest, UnreachableOrForeignSchemesGiveEmpty) {
    PublicIPLookup lookup;
    EXPECT_EQ(lookup.LookupPublicIPAddress("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/"),
              "");
    test::TempDir dir;
    // The file holds a well-formed address, so the empty answer below means that the scheme was
    // refused and not that there was nothing to read.
    test::WriteFile(dir / "secret", "203.0.113.5");
    EXPECT_EQ(lookup.LookupPublicIPAddress("file://" + (dir / "secret").string()), "");
    EXPECT_EQ(lookup.LookupPublicIPAddress("not a url"), "");
}

TEST_F(PublicIPLookupTest, HangingPageEndsAtTheTimeOut) {
    page.SetScript({PageReply::Hang()});
    PublicIPLookup lookup(LookupTimeouts{1000ms, 1500ms});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lookup.LookupPublicIPAddress(page.Url()), "");
    // The limit is far above the configured time-outs on purpose: it proves that the lookup ends,
    // without failing on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(PublicIPLookupTest, StopRequestEndsAHangingLookupAndLaterOnes) {
    page.SetScript({PageReply::Hang()});
    PublicIPLookup lookup;  // the real time-outs: far longer than this test waits
    auto result = std::async(std::launch::async, [&] { return lookup.LookupPublicIPAddress(page.Url()); });
    // Waits until the page has the request, so that the stop hits a lookup in progress and not one
    // that has yet to start.
    ASSERT_TRUE(test::WaitUntil([&] { return page.RequestCount() == 1; }, 10s));
    lookup.RequestStop();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), "");
    page.SetScript({PageReply::Address("203.0.113.5")});
    // A stop is final for this object: the page would now answer, but the lookup returns empty
    // without sending anything, and the count stays at 1.
    EXPECT_EQ(lookup.LookupPublicIPAddress(page.Url()), "");
    EXPECT_EQ(page.RequestCount(), 1u);
}

TEST_F(PublicIPLookupTest, FetchPageTellsWhyThereIsNoAnswer) {
    // The size row sends (1 << 20) + 1 = 1048577 bytes, one more than the limit. A reply that is
    // too large is refused as a whole, so the body is empty and not cut short.
    const struct {
        const char* name;
        PageReply reply;
        std::string failure;  // a prefix of the reason
    } cases[] = {
        {"server error", PageReply::Status(500), "HTTP status 500"},
        {"redirect", PageReply::Redirect(page.Url("/elsewhere")), "HTTP status 302"},
        {"too large", PageReply::Address(std::string((1 << 20) + 1, '7')), "reply over 1 MiB"},
        {"time-out", PageReply::Hang(), "time-out ("},
    };
    for (const auto& c : cases) {
        PublicIPLookup lookup(LookupTimeouts{1000ms, 1500ms});
        page.SetScript({c.reply});
        PageAnswer answer = lookup.FetchPage(page.Url());
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_FALSE(answer.stopped) << c.name;
        // rfind with start 0 returns 0 just when the reason begins with the given prefix; the rest
        // of the text may vary.
        EXPECT_EQ(answer.failure.rfind(c.failure, 0), 0u) << c.name << ": " << answer.failure;
        EXPECT_EQ(answer.body, "") << c.name;
    }
    PublicIPLookup lookup;
    PageAnswer refused = lookup.FetchPage("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/");
    EXPECT_FALSE(refused.ok);
    // Leaving out the first letter accepts both "Connect" and "connect" in the client's message.
    EXPECT_NE(refused.failure.find("onnect"), std::string::npos) << refused.failure;
    // The stop comes last because this object answers nothing afterwards. A stopped answer has ok
    // false like a failure, and the stopped flag is what tells them apart.
    lookup.RequestStop();
    PageAnswer stopped = lookup.FetchPage(page.Url());
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.ok);
}

TEST(PublicIPLookupNetwork, IPv6OnlyReachesAPageOnTheIPv6Loopback) {
    test::LookupPage v6("::1");
    v6.SetScript({PageReply::Address("2001:db8::5")});
    PublicIPLookup lookup;
    PageAnswer answer = lookup.FetchPage(v6.Url(), LookupNetwork::IPv6Only);
    EXPECT_TRUE(answer.ok) << answer.failure;
    EXPECT_EQ(answer.body, "2001:db8::5");
    // An IPv4-only page cannot be asked over IPv6.
    test::LookupPage v4;
    v4.SetScript({PageReply::Address("203.0.113.5")});
    EXPECT_FALSE(lookup.FetchPage(v4.Url(), LookupNetwork::IPv6Only).ok);
    EXPECT_EQ(v4.RequestCount(), 0u);
}

}  // namespace
}  // namespace corvane
