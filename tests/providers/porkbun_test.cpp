/*
 * Checks the "porkbun" provider client, whose calls are all POSTs with the keys in the JSON body.
 * An update first retrieves the record by name and type, then edits it with the values it found or
 * creates it when the list is empty. The two steps are tied together by the scripted reply: what
 * the retrieval returns decides the second path and body. Faults are told by the status field
 * inside the body as well as by the HTTP status.
 */
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

// Sets no TTL, so the "900" an edit sends can come only from the record that was read, and the
// "600" of a new record from the provider's own code.
const Values kEntry{{"Hostname", "www.example.com"}, {"Token", "pk1_key"}, {"Password", "sk1_secret"}};
// A piece of an object without its braces, so that a case can close it at once or add fields after
// it. Bodies are compared as JSON: the order of the fields is free, but their types are not, and a
// TTL sent as the number 900 would not equal "900".
const std::string kKeys = R"("apikey":"pk1_key","secretapikey":"sk1_secret")";
// The edit bodies take over ttl and notes from here but neither id nor prio, so sending one of
// those back would fail the comparison.
const std::string kRecord =
    R"({"status":"SUCCESS","records":[{"id":"106926659","name":"www.example.com","type":"A","content":"192.0.2.1","ttl":"900","prio":"0","notes":"home router"}]})";

TEST(Porkbun, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "the record's TTL and notes are sent back with the new content",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/www", {"Content-Type: application/json"},
                        "{" + kKeys + "}", Reply(200, kRecord)},
                       {"POST", "/dns/editByNameType/example.com/A/www", {},
                        "{" + kKeys + R"(,"content":"203.0.113.7","ttl":"900","notes":"home router"})",
                        Reply(200, R"({"status":"SUCCESS"})")}}},
        {.title = "a missing record is created with the least TTL Porkbun takes",
         .values = kEntry,
         .wanted = {"", "2001:db8::7"},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/AAAA/www", {}, "{" + kKeys + "}",
                        Reply(200, R"({"status":"SUCCESS","records":[]})")},
                       {"POST", "/dns/create/example.com", {},
                        "{" + kKeys + R"(,"name":"www","type":"AAAA","content":"2001:db8::7","ttl":"600"})",
                        Reply(200, R"({"status":"SUCCESS","id":"1"})")}}},
        {.title = "the apex has an empty subdomain",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "pk1_key"}, {"Password", "sk1_secret"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/", {}, "{" + kKeys + "}", Reply(200, kRecord)},
                       {"POST", "/dns/editByNameType/example.com/A/", {},
                        "{" + kKeys + R"(,"content":"203.0.113.7","ttl":"900","notes":"home router"})",
                        Reply(200, R"({"status":"SUCCESS"})")}}},
        {.title = "an apex record that cannot be made names the parking records in its way",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Token", "pk1_key"}, {"Password", "sk1_secret"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/", {}, "{" + kKeys + "}",
                        Reply(200, R"({"status":"SUCCESS","records":[]})")},
                       {"POST", "/dns/create/example.com", {},
                        "{" + kKeys + R"(,"name":"","type":"A","content":"203.0.113.7","ttl":"600"})",
                        Reply(200, R"({"status":"ERROR","message":"Could not add DNS record."})")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "pixie.porkbun.com"},
        {.title = "the record is read back",
         .values = kEntry,
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/www", {}, "{" + kKeys + "}", Reply(200, kRecord)}},
         .readOnly = true,
         .addresses = {"192.0.2.1"}},
        {.title = "an ERROR (keys, API access) stops with Porkbun's words",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/www", {}, "{" + kKeys + "}",
                        Reply(200, R"j({"status":"ERROR","message":"Invalid API key. (002)"})j")}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "Invalid API key. (002)"},
        {.title = "nginx's 503 past the rate limit is tried again later",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/www", {}, "{" + kKeys + "}",
                        Reply(503, "<html>503 Service Temporarily Unavailable</html>")}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 503",
         .wait = std::chrono::seconds(10)},
        {.title = "a 429 waits as long as Retry-After says",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"POST", "/dns/retrieveByNameType/example.com/A/www", {}, "{" + kKeys + "}",
                        Reply(429, "", {{"Retry-After", "120"}})}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::seconds(120)},
    };
    // Both keys are searched for in the code and meaning of each case's answer, the ERROR reply
    // about the key included.
    RunProviderCases("porkbun", "/api/json/v3", cases, {"pk1_key", "sk1_secret"});
}

}  // namespace
}  // namespace corvane::test
