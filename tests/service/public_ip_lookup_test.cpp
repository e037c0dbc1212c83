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
    EXPECT_EQ(requests[1].Header("Cookie"), "visit=0");
}

TEST_F(PublicIPLookupTest, IgnoresProxyVariables) {
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        setenv(name, deadProxy.c_str(), 1);
    }
    page.SetScript({PageReply::Address("203.0.113.5")});
    PublicIPLookup lookup;
    std::string reply = lookup.LookupPublicIPAddress(page.Url());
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
    test::WriteFile(dir / "secret", "203.0.113.5");
    EXPECT_EQ(lookup.LookupPublicIPAddress("file://" + (dir / "secret").string()), "");
    EXPECT_EQ(lookup.LookupPublicIPAddress("not a url"), "");
}

TEST_F(PublicIPLookupTest, HangingPageEndsAtTheTimeOut) {
    page.SetScript({PageReply::Hang()});
    PublicIPLookup lookup(LookupTimeouts{1000ms, 1500ms});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lookup.LookupPublicIPAddress(page.Url()), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
}

TEST_F(PublicIPLookupTest, StopRequestEndsAHangingLookupAndLaterOnes) {
    page.SetScript({PageReply::Hang()});
    PublicIPLookup lookup;  // the real time-outs: far longer than this test waits
    auto result = std::async(std::launch::async, [&] { return lookup.LookupPublicIPAddress(page.Url()); });
    ASSERT_TRUE(test::WaitUntil([&] { return page.RequestCount() == 1; }, 10s));
    lookup.RequestStop();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), "");
    page.SetScript({PageReply::Address("203.0.113.5")});
    EXPECT_EQ(lookup.LookupPublicIPAddress(page.Url()), "");
    EXPECT_EQ(page.RequestCount(), 1u);
}

TEST(PublicIPLookupURL, FromTheHiveElseTheDefault) {
    test::TempDir dir;
    Hive hive(dir / "registry.db");
    EXPECT_EQ(PublicIPLookupURL(hive), kDefaultPublicIPLookupURL);
    struct Case {
        ValueType type;
        std::string data;
        std::string expected;
    } cases[] = {
        {ValueType::REG_SZ, StringValueData("http://ip.example.test/getIP3.php"), "http://ip.example.test/getIP3.php"},
        {ValueType::REG_EXPAND_SZ, StringValueData("https://ip.example.test/"), "https://ip.example.test/"},
        {ValueType::REG_SZ, StringValueData(""), kDefaultPublicIPLookupURL},
        {ValueType::REG_DWORD, std::string("\x01\x00\x00\x00", 4), kDefaultPublicIPLookupURL},
    };
    for (const Case& c : cases) {
        hive.WriteValue(kSettingsKey, kPublicIPLookupURLValue, c.type, c.data);
        EXPECT_EQ(PublicIPLookupURL(hive), c.expected);
    }
}

}  // namespace
}  // namespace corvane
