#include <ctime>

#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "do-token"}};
const std::vector<std::string> kAuth{"Authorization: Bearer do-token"};
const std::string kList =
    R"({"domain_records":[{"id":3352896,"type":"A","name":"www","data":"192.0.2.1","ttl":1800}],"links":{},"meta":{"total":1}})";
const std::string kEmpty = R"({"domain_records":[],"links":{},"meta":{"total":0}})";
const Expected kFindA{"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "", Reply(200, kList)};
const std::string kPatch = R"({"type":"A","data":"203.0.113.7"})";

std::string Error(const std::string& id, const std::string& message) {
    return R"({"id":")" + id + R"(","message":")" + message + R"(","request_id":"x"})";
}

TEST(DigitalOcean, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "only the data is patched",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFindA, {"PATCH", "/domains/example.com/records/3352896", kAuth, kPatch,
                                Reply(200, R"({"domain_record":{"id":3352896,"data":"203.0.113.7"}})")}}},
        {.title = "a missing record is created; the apex is @",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "do-token"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"GET", "/domains/example.com/records?type=AAAA&name=example.com", kAuth, "", Reply(200, kEmpty)},
                       {"POST", "/domains/example.com/records", kAuth,
                        R"({"type":"AAAA","name":"@","data":"2001:db8::7","ttl":300})", Reply(201, R"({"domain_record":{}})")}},
         .code = "HTTP 201"},
        {.title = "a record gone meanwhile is looked up once more, then created",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFindA,
                       {"PATCH", "/domains/example.com/records/3352896", kAuth, kPatch,
                        Reply(404, Error("not_found", "The resource you were accessing could not be found."))},
                       {"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "", Reply(200, kEmpty)},
                       {"POST", "/domains/example.com/records", kAuth,
                        R"({"type":"A","name":"www","data":"203.0.113.7","ttl":300})", Reply(201, "{}")}}},
        {.title = "a bad token stops with DigitalOcean's words",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "",
                        Reply(401, Error("unauthorized", "Unable to authenticate you."))}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 401",
         .meaningHas = "Unable to authenticate you."},
        {.title = "an invalid record stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFindA, {"PATCH", "/domains/example.com/records/3352896", kAuth, kPatch,
                                Reply(422, Error("unprocessable_entity", "Data needs to be an IPv4 address."))}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 422"},
        {.title = "the rate limit is tried again later",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "",
                        Reply(429, Error("too_many_requests", "API rate limit exceeded."))}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::minutes(5)},
        {.title = "the rate limit waits until its announced reset",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "",
                        Reply(429, Error("too_many_requests", "API rate limit exceeded."),
                              {{"ratelimit-reset", std::to_string(std::time(nullptr) + 3000)}})}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(2900)},
        {.title = "a server error is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records?type=A&name=www.example.com", kAuth, "",
                        Reply(500, Error("server_error", "Unexpected server-side error"))}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 500"},
        {.title = "the record is read back", .values = kEntry, .exchanges = {kFindA}, .readOnly = true, .addresses = {"192.0.2.1"}},
    };
    RunProviderCases("digitalocean", "/v2", cases, {"do-token"});
}

}  // namespace
}  // namespace corvane::test
