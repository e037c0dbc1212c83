#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "vultr-key"}};
const std::vector<std::string> kAuth{"Authorization: Bearer vultr-key"};
const Expected kList{"GET", "/domains/example.com/records?per_page=500", kAuth, "",
                     Reply(200, R"({"records":[{"id":"a1","type":"A","name":"","data":"192.0.2.5","ttl":300},
                                              {"id":"b2","type":"A","name":"www","data":"192.0.2.1","ttl":900}],
                                   "meta":{"total":2,"links":{"next":"","prev":""}}})")};

TEST(Vultr, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "only the data is patched",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kList, {"PATCH", "/domains/example.com/records/b2", kAuth, R"({"data":"203.0.113.7"})", Reply(204, "")}},
         .code = "HTTP 204"},
        {.title = "the apex's name is empty",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "vultr-key"}},
         .exchanges = {kList},
         .readOnly = true,
         .addresses = {"192.0.2.5"}},
        {.title = "a missing record is created",
         .values = kEntry,
         .wanted = {"", "2001:db8::7"},
         .exchanges = {kList, {"POST", "/domains/example.com/records", kAuth,
                               R"({"type":"AAAA","name":"www","data":"2001:db8::7","ttl":300})", Reply(201, "{}")}}},
        {.title = "a refused key stops, naming the access control list",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?per_page=500", kAuth, "",
                        Reply(401, R"({"error":"Unauthorized IP address: 203.0.113.7","status":401})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "access control"},
        {.title = "a provider that echoes the key never gets it into the answer",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?per_page=500", kAuth, "",
                        Reply(403, R"({"error":"key vultr-key is not allowed","status":403})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "key (secret) is not allowed"},
        {.title = "an unknown domain stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?per_page=500", kAuth, "",
                        Reply(404, R"({"error":"domain not found","status":404})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 404"},
        {.title = "the rate limit is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?per_page=500", kAuth, "", Reply(429, "")}},
         .kind = dns::AnswerKind::PassingFault},
        {.title = "a server error is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kList, {"PATCH", "/domains/example.com/records/b2", kAuth, R"({"data":"203.0.113.7"})", Reply(503, "")}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 503"},
    };
    RunProviderCases("vultr", "/v2", cases, {"vultr-key"});
}

}  // namespace
}  // namespace corvane::test
