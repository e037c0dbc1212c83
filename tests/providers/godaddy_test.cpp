#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "gd-key"}, {"Password", "gd-secret"}};
const std::vector<std::string> kAuth{"Authorization: sso-key gd-key:gd-secret", "Accept: application/json"};
const Expected kFind{"GET", "/v1/domains/example.com/records/A/www", kAuth, "",
                     Reply(200, R"([{"data":"192.0.2.1","name":"www","ttl":3600,"type":"A"}])")};

TEST(GoDaddy, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "the PUT sends the old TTL back",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PUT", "/v1/domains/example.com/records/A/www",
                               {"Authorization: sso-key gd-key:gd-secret", "Content-Type: application/json"},
                               R"([{"data":"203.0.113.7","ttl":3600}])", Reply(200, "")}}},
        {.title = "a missing record is made by the same PUT; the apex is @",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "gd-key"}, {"Password", "gd-secret"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"GET", "/v1/domains/example.com/records/AAAA/%40", kAuth, "", Reply(200, "[]")},
                       {"PUT", "/v1/domains/example.com/records/AAAA/%40", kAuth, R"([{"data":"2001:db8::7","ttl":600}])",
                        Reply(200, "")}}},
        {.title = "an account without API access is told why",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/v1/domains/example.com/records/A/www", kAuth, "",
                        Reply(403, R"({"code":"ACCESS_DENIED","message":"Authenticated user is not allowed access"})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 403",
         .meaningHas = "10 or more domains"},
        {.title = "a bad key stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/v1/domains/example.com/records/A/www", kAuth, "",
                        Reply(401, R"({"code":"UNABLE_TO_AUTHENTICATE","message":"Unauthorized : Could not authenticate API key/secret"})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 401"},
        {.title = "an unknown domain stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/v1/domains/example.com/records/A/www", kAuth, "",
                        Reply(404, R"({"code":"UNKNOWN_DOMAIN","message":"The given domain is not registered"})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 404"},
        {.title = "the rate limit waits retryAfterSec",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/v1/domains/example.com/records/A/www", kAuth, "",
                        Reply(429, R"({"code":"TOO_MANY_REQUESTS","message":"slow down","retryAfterSec":700})")}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(700)},
        {.title = "a gateway time-out is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PUT", "/v1/domains/example.com/records/A/www", kAuth, R"([{"data":"203.0.113.7","ttl":3600}])",
                               Reply(504, "")}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 504"},
        {.title = "the record is read back", .values = kEntry, .exchanges = {kFind}, .readOnly = true, .addresses = {"192.0.2.1"}},
    };
    RunProviderCases("godaddy", "", cases, {"gd-key", "gd-secret"});
}

}  // namespace
}  // namespace corvane::test
