// Lookup pages as address sources, through the service's own HTTP lookup, against a real page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/source_lookup.h"
#include "sources/quorum.h"
#include "support/lookup_page.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

SourceEnvironment ServiceEnvironment() {
    SourceEnvironment environment;
    environment.timeout = 5000ms;
    environment.fetchPage = [](const std::string& url, AddressFamily family) {
        return FetchLookupPage(url, family, std::stop_token{});
    };
    return environment;
}

TEST(HttpsSource, AnswersAreReadStrictlyAndCheckedForScope) {
    test::LookupPage page;
    struct Case {
        const char* what;
        test::PageReply reply;
        std::string address;
        std::string failure;
    };
    const Case cases[] = {
        {"an address and a line break", test::PageReply::Address("198.51.100.5\n"), "198.51.100.5", ""},
        {"a captive portal's page", test::PageReply::Address("<html><body>Log in to the hotel Wi-Fi</body></html>"), "",
         "the answer is not an IPv4 address: \"<html>"},
        {"a private address", test::PageReply::Address("192.168.1.1"), "", "not a public address: private"},
        {"the shared address space", test::PageReply::Address("100.64.0.9"), "", "shared address space"},
        {"a redirect", test::PageReply::Redirect("http://portal.example/"), "", "HTTP status 302"},
        {"an error status", test::PageReply::Status(503), "", "HTTP status 503"},
        {"an empty body", test::PageReply::Address(""), "", "empty reply"},
    };
    for (const Case& c : cases) {
        page.SetScript({c.reply});
        const SourceAnswer a = AskSource(ParseSourceUrl(page.Url("/ip")), AddressFamily::IPv4, ServiceEnvironment());
        EXPECT_EQ(a.address, c.address) << c.what;
        EXPECT_THAT(a.failure, HasSubstr(c.failure)) << c.what;
    }
}

TEST(HttpsSource, SourcesAreAskedAtOnce) {
    test::LookupPage page;
    page.SetScript({test::PageReply::Address("198.51.100.5", 1.0)});
    // One page under three names is three operators here (their hosts are literals).
    const std::vector<std::string> sources = {page.Url("/a"), "http://localhost:" + std::to_string(page.Port()) + "/b",
                                              page.Url("/c")};
    const auto votes = AskSources(sources, AddressFamily::IPv4, ServiceEnvironment());
    ASSERT_EQ(votes.size(), 3u);
    for (const SourceVote& vote : votes) EXPECT_EQ(vote.answer.address, "198.51.100.5") << vote.answer.failure;
    EXPECT_GE(page.MaxConcurrent(), 2);
}

}  // namespace
}  // namespace corvane
