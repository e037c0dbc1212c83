#include "service/service_journal.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(StartedEntry, TellsVersionPagesAsSchemeAndHostIntervalAndNetworkChecks) {
    const std::string program = std::string("CorvaneService ") + CORVANE_VERSION + " started: ";
    struct Case {
        const char* name;
        LookupSettings lookup;
        CheckSettings checks;
        std::string expected;
    };
    const Case cases[] = {
        {"defaults", {{"https://api.ipify.org/"}, false, false, {"https://api6.ipify.org/"}, {}}, {true, 30min},
         "lookup pages https://api.ipify.org; checks every 30 minutes; network checks on"},
        // A page's login, path and query may hold a key: never shown.
        {"keys in pages",
         {{"https://user:secret@a.example/ip?key=k1", "http://127.0.0.1:8080/getIP3.php"}, true, false, {}, {}},
         {false, 1min},
         "lookup pages https://a.example http://127.0.0.1:8080; checks every 1 minute; network checks off"},
        {"IPv6 watched", {{"https://a.example/"}, false, true, {"https://b.example/v6?token=t"}, {}}, {true, 1000ms},
         "lookup pages https://a.example; IPv6 pages https://b.example; checks every 1 second; network checks on"},
        {"odd interval", {{"https://a.example/"}, false, false, {}, {}}, {true, 1500ms},
         "lookup pages https://a.example; checks every 1500 ms; network checks on"},
        // Sources replace the pages; their paths and queries are never shown either.
        {"address sources",
         {{"https://a.example/"}, true, true, {}, {"https://x.example/ip?key=k", "dns://resolver1.opendns.com/myip.opendns.com?type=A", "router://"}, 2},
         {true, 30min},
         "address sources https://x.example dns://resolver1.opendns.com router:// (quorum 2); IPv6 watched; checks every 30 minutes; network checks on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string entry = StartedEntry(c.lookup, c.checks);
        EXPECT_EQ(entry, program + c.expected);
        EXPECT_EQ(entry.find("secret"), std::string::npos);
    }
    EXPECT_EQ(StoppedEntry(), std::string("CorvaneService ") + CORVANE_VERSION + " stopped");
}

}  // namespace
}  // namespace corvane
