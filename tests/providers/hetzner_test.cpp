#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "hcloud-token"}};
const std::vector<std::string> kAuth{"Authorization: Bearer hcloud-token"};
const std::string kRrset =
    R"({"rrset":{"id":"www/A","name":"www","type":"A","ttl":900,"records":[{"value":"192.0.2.1","comment":"router"}]}})";
const std::string kSetBody = R"({"records":[{"value":"203.0.113.7","comment":"router"}]})";

Expected GetRrset(const std::string& type, PageReply reply) {
    return {"GET", "/zones/example.com/rrsets/www/" + type, kAuth, "", std::move(reply)};
}
Expected SetRecords(PageReply reply) {
    return {"POST", "/zones/example.com/rrsets/www/A/actions/set_records", kAuth, kSetBody, std::move(reply)};
}
std::string Error(const std::string& code) { return R"({"error":{"code":")" + code + R"(","message":"it says )" + code + R"("}})"; }

TEST(HetznerCloud, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "set_records keeps the TTL and sends the comment back",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(200, kRrset)),
                       SetRecords(Reply(201, R"({"action":{"id":7,"status":"success"}})"))},
         .code = "HTTP 201"},
        {.title = "an action still running is asked after",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(200, kRrset)),
                       SetRecords(Reply(201, R"({"action":{"id":7,"status":"running"}})")),
                       {"GET", "/actions/7", kAuth, "", Reply(200, R"({"action":{"id":7,"status":"success"}})")}}},
        {.title = "an action that failed stops with its message",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(200, kRrset)),
                       SetRecords(Reply(201, R"({"action":{"id":7,"status":"error","error":{"message":"zone is locked for you"}}})"))},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "zone is locked for you"},
        {.title = "a missing RRset is created with the entry's TTL",
         .values = {{"Hostname", "www.example.com"}, {"Token", "hcloud-token"}, {"TTL", "120"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {GetRrset("AAAA", Reply(404, Error("not_found"))),
                       {"POST", "/zones/example.com/rrsets", kAuth,
                        R"({"name":"www","type":"AAAA","ttl":120,"records":[{"value":"2001:db8::7"}]})",
                        Reply(201, R"({"rrset":{},"action":{"id":8,"status":"success"}})")}}},
        {.title = "the apex is @",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "hcloud-token"}},
         .exchanges = {{"GET", "/zones/example.com/rrsets/@/A", kAuth, "", Reply(200, kRrset)}},
         .readOnly = true,
         .addresses = {"192.0.2.1"}},
        {.title = "a bad token stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(401, Error("unauthorized")))},
         .kind = dns::AnswerKind::UserFault,
         .code = "hetzner unauthorized"},
        {.title = "a read-only token stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(200, kRrset)), SetRecords(Reply(403, Error("token_readonly")))},
         .kind = dns::AnswerKind::UserFault,
         .code = "hetzner token_readonly"},
        {.title = "the rate limit waits for Retry-After",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(429, Error("rate_limit_exceeded"), {{"Retry-After", "60"}}))},
         .kind = dns::AnswerKind::PassingFault,
         .code = "hetzner rate_limit_exceeded",
         .wait = std::chrono::seconds(60)},
        {.title = "a locked zone is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {GetRrset("A", Reply(200, kRrset)), SetRecords(Reply(423, Error("locked")))},
         .kind = dns::AnswerKind::PassingFault,
         .code = "hetzner locked"},
    };
    RunProviderCases("hetzner", "/v1", cases, {"hcloud-token"});
}

const std::vector<std::string> kConsoleAuth{"Auth-API-Token: console-token"};
const std::string kZones = R"({"zones":[{"id":"zone1","name":"example.com"}]})";
const std::string kRecords =
    R"({"records":[{"id":"r0","type":"AAAA","name":"www","value":"2001:db8::1","ttl":60,"zone_id":"zone1"},
                   {"id":"r1","type":"A","name":"www2","value":"192.0.2.9","ttl":60,"zone_id":"zone1"},
                   {"id":"r2","type":"A","name":"www","value":"192.0.2.1","ttl":7200,"zone_id":"zone1"}]})";

TEST(HetznerConsole, Cases) {
    const Values entry{{"Hostname", "www.example.com"}, {"Token", "console-token"}};
    const Expected zones{"GET", "/zones?name=example.com", kConsoleAuth, "", Reply(200, kZones)};
    const Expected records{"GET", "/records?zone_id=zone1", kConsoleAuth, "", Reply(200, kRecords)};
    const std::vector<ProviderCase> cases{
        {.title = "the record of the name and type is put back whole with its TTL",
         .values = entry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {zones, records,
                       {"PUT", "/records/r2", kConsoleAuth,
                        R"({"zone_id":"zone1","type":"A","name":"www","value":"203.0.113.7","ttl":7200})",
                        Reply(200, R"({"record":{"id":"r2"}})")}}},
        {.title = "a missing record is created",
         .values = {{"Hostname", "new.example.com"}, {"Token", "console-token"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {zones, records,
                       {"POST", "/records", kConsoleAuth,
                        R"({"zone_id":"zone1","type":"A","name":"new","value":"203.0.113.7","ttl":300})",
                        Reply(200, R"({"record":{"id":"r3"}})")}}},
        {.title = "a zone the console does not hold stops, naming the other API",
         .values = entry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/zones?name=example.com", kConsoleAuth, "", Reply(200, R"({"zones":[]})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "use hetzner"},
        {.title = "a bad token stops",
         .values = entry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/zones?name=example.com", kConsoleAuth, "", Reply(401, R"({"message":"Invalid authentication credentials"})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 401",
         .meaningHas = "Invalid authentication credentials"},
        {.title = "invalid data stops",
         .values = entry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {zones, records,
                       {"PUT", "/records/r2", kConsoleAuth,
                        R"({"zone_id":"zone1","type":"A","name":"www","value":"203.0.113.7","ttl":7200})",
                        Reply(422, R"({"error":{"message":"invalid value","code":422}})")}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 422"},
        {.title = "the rate limit waits for Retry-After",
         .values = entry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/zones?name=example.com", kConsoleAuth, "", Reply(429, "", {{"Retry-After", "30"}})}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(30)},
    };
    RunProviderCases("hetznerdns", "/api/v1", cases, {"console-token"});
}

}  // namespace
}  // namespace corvane::test
