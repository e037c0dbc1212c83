#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.dedyn.io"}, {"Zone", "example.dedyn.io"}, {"Token", "desec-token"}};
const std::vector<std::string> kAuth{"Authorization: Token desec-token"};
const Expected kFind{"GET", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, "",
                     Reply(200, R"({"subname":"www","name":"www.example.dedyn.io.","type":"A","ttl":3600,"records":["192.0.2.1"]})")};

TEST(Desec, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "only the records are patched",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PATCH", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, R"({"records":["203.0.113.7"]})",
                               Reply(200, "{}")}}},
        {.title = "a missing RRset is created with at least deSEC's least TTL; the apex's subname is empty",
         .values = {{"Hostname", "example.dedyn.io"}, {"Zone", "example.dedyn.io"}, {"Token", "desec-token"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"GET", "/domains/example.dedyn.io/rrsets/%40/AAAA/", kAuth, "", Reply(404, R"({"detail":"Not found."})")},
                       {"POST", "/domains/example.dedyn.io/rrsets/", kAuth,
                        R"({"subname":"","type":"AAAA","ttl":3600,"records":["2001:db8::7"]})", Reply(201, "{}")}},
         .code = "HTTP 201"},
        {.title = "a bad token stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, "", Reply(401, R"({"detail":"Invalid token."})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "Invalid token."},
        {.title = "a token policy that forbids it stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PATCH", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, R"({"records":["203.0.113.7"]})",
                               Reply(403, R"({"detail":"Insufficient token permissions."})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 403"},
        {.title = "an invalid record stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PATCH", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, R"({"records":["203.0.113.7"]})",
                               Reply(400, R"({"records":["bad"]})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 400"},
        {.title = "throttled: Retry-After",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.dedyn.io/rrsets/www/A/", kAuth, "",
                        Reply(429, R"({"detail":"Request was throttled. Expected available in 45 seconds."})", {{"Retry-After", "45"}})}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(45)},
        {.title = "the RRset is read back", .values = kEntry, .exchanges = {kFind}, .readOnly = true, .addresses = {"192.0.2.1"}},
    };
    RunProviderCases("desec", "/api/v1", cases, {"desec-token"});
}

}  // namespace
}  // namespace corvane::test
