#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "home.mooo.com"}, {"Token", "Tok3nXyz"}};

TEST(FreeDns, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "Updated is done",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/u/Tok3nXyz/?address=203.0.113.7", {}, "",
                        Reply(200, "Updated 1 host(s) home.mooo.com to 203.0.113.7 in 0.2 seconds")}}},
        {.title = "no change is done too",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/u/Tok3nXyz/?address=203.0.113.7", {}, "",
                        Reply(200, "No IP change detected for home.mooo.com with IP 203.0.113.7, skipping update")}}},
        {.title = "an IPv6 entry sends its address",
         .values = {{"Hostname", "home.mooo.com"}, {"Token", "Tok3nXyz"}, {"IPv6", "1"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"GET", "/u/Tok3nXyz/?address=2001:db8::7", {}, "", Reply(200, "Updated 1 host(s)")}}},
        {.title = "any other text stops and is shown",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/u/Tok3nXyz/?address=203.0.113.7", {}, "", Reply(200, "ERROR: Invalid update URL (2)")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "Invalid update URL"},
        {.title = "a server error is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/u/Tok3nXyz/?address=203.0.113.7", {}, "", Reply(502, "")}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 502"},
    };
    RunProviderCases("freedns", "", cases, {"Tok3nXyz"});
}

}  // namespace
}  // namespace corvane::test
