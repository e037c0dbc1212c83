/*
 * Plays scripted HTTP exchanges against the "linode" provider client and checks both what it sends
 * and what it makes of the replies. A run looks up the domain's id, lists that domain's records,
 * then changes or creates one, so each scripted reply supplies the id in the next path. Cases that
 * stop early script fewer exchanges, and the runner compares the number of requests, so a request
 * too many fails as well.
 */
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

// Has no Zone: for a provider that uses zones the runner fills in dns::DefaultZone of the
// hostname, and the X-Filter in kDomains expects that to be example.com.
const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "linode-token"}};
const std::vector<std::string> kAuth{"Authorization: Bearer linode-token"};
const Expected kDomains{"GET", "/domains", {"Authorization: Bearer linode-token", R"(X-Filter: {"domain":"example.com"})"}, "",
                        Reply(200, R"({"data":[{"id":123,"domain":"example.com","status":"active"}],"page":1,"pages":1,"results":1})")};
const Expected kRecords{"GET", "/domains/123/records?page_size=500", kAuth, "",
                        Reply(200, R"({"data":[{"id":7,"type":"AAAA","name":"www","target":"2001:db8::1","ttl_sec":0},
                                              {"id":8,"type":"A","name":"www","target":"192.0.2.1","ttl_sec":3600}],"page":1,"pages":1})")};

TEST(Linode, Cases) {
    // The PUT body holds the target alone, so sending ttl_sec along would fail the first case.
    // new.example.com matches neither www record, which leads to the POST, where the TTL text
    // "120" has become the JSON number 120. A disabled domain arrives with status 200, so the
    // fault has to be read from the body.
    const std::vector<ProviderCase> cases{
        {.title = "only the target is put",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kDomains, kRecords,
                       {"PUT", "/domains/123/records/8", kAuth, R"({"target":"203.0.113.7"})", Reply(200, R"({"id":8})")}}},
        {.title = "a missing record is created with the entry's TTL",
         .values = {{"Hostname", "new.example.com"}, {"Token", "linode-token"}, {"TTL", "120"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kDomains, kRecords,
                       {"POST", "/domains/123/records", kAuth, R"({"type":"A","name":"new","target":"203.0.113.7","ttl_sec":120})",
                        Reply(200, R"({"id":9})")}}},
        {.title = "a disabled domain stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains", kAuth, "", Reply(200, R"({"data":[{"id":123,"domain":"example.com","status":"disabled"}]})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "disabled"},
        {.title = "a token without the Domains scope stops with Linode's reason",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains", kAuth, "", Reply(403, R"({"errors":[{"reason":"Unauthorized"}]})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 403",
         .meaningHas = "Unauthorized"},
        {.title = "an unknown domain stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains", kAuth, "", Reply(200, R"({"data":[]})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "linode domain"},
        {.title = "the rate limit waits for Retry-After",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kDomains, {"GET", "/domains/123/records?page_size=500", kAuth, "",
                                  Reply(429, R"({"errors":[{"reason":"Too many requests"}]})", {{"Retry-After", "20"}})}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(20)},
        {.title = "the record is read back", .values = kEntry, .exchanges = {kDomains, kRecords}, .readOnly = true,
         .addresses = {"192.0.2.1"}},
    };
    // "/v4" ends the Server's URL and is put before each target, so the PUT is expected at
    // /v4/domains/123/records/8.
    RunProviderCases("linode", "/v4", cases, {"linode-token"});
}

}  // namespace
}  // namespace corvane::test
