#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "gandi-pat"}};
const std::vector<std::string> kAuth{"Authorization: Bearer gandi-pat"};
const Expected kFind{"GET", "/domains/example.com/records/www/A", kAuth, "",
                     Reply(200, R"({"rrset_name":"www","rrset_type":"A","rrset_ttl":10800,"rrset_values":["192.0.2.1"]})")};
const std::string kPut = R"({"rrset_values":["203.0.113.7"],"rrset_ttl":10800})";

std::string Error(int code, const std::string& message) {
    return R"({"code":)" + std::to_string(code) + R"(,"message":")" + message + R"(","object":"HTTPError","cause":"x"})";
}

TEST(Gandi, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "the PUT sends the old TTL back",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PUT", "/domains/example.com/records/www/A", {"Authorization: Bearer gandi-pat",
                                                                               "Content-Type: application/json"},
                               kPut, Reply(201, R"({"message":"DNS Record Created"})")}},
         .code = "HTTP 201"},
        {.title = "a missing RRset is created by the same PUT; the apex is @",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "gandi-pat"}, {"TTL", "600"}},
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"GET", "/domains/example.com/records/%40/AAAA", kAuth, "", Reply(404, Error(404, "Unknown record"))},
                       {"PUT", "/domains/example.com/records/%40/AAAA", kAuth, R"({"rrset_values":["2001:db8::7"],"rrset_ttl":600})",
                        Reply(201, R"({"message":"DNS Record Created"})")}}},
        {.title = "an expired token stops, saying to make a new one",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records/www/A", kAuth, "", Reply(401, Error(401, "The access token expired"))}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "make a new one"},
        {.title = "a token without the domain's rights stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {kFind, {"PUT", "/domains/example.com/records/www/A", kAuth, kPut, Reply(403, Error(403, "Forbidden"))}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 403"},
        {.title = "a domain not on LiveDNS stops at the PUT",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records/www/A", kAuth, "", Reply(404, Error(404, "Unknown domain"))},
                       {"PUT", "/domains/example.com/records/www/A", kAuth, R"({"rrset_values":["203.0.113.7"],"rrset_ttl":300})",
                        Reply(404, Error(404, "Unknown domain"))}},
         .kind = dns::AnswerKind::UserFault,
         .code = "HTTP 404"},
        {.title = "the rate limit waits a minute",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/domains/example.com/records/www/A", kAuth, "", Reply(429, Error(429, "Too many requests"))}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(60)},
        {.title = "the RRset is read back", .values = kEntry, .exchanges = {kFind}, .readOnly = true, .addresses = {"192.0.2.1"}},
    };
    RunProviderCases("gandi", "/v5/livedns", cases, {"gandi-pat"});
}

}  // namespace
}  // namespace corvane::test
