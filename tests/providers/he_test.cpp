#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "home.example.org"}, {"Password", "he-key-123"}};
// Basic home.example.org:he-key-123
const std::vector<std::string> kAuth{"Authorization: Basic aG9tZS5leGFtcGxlLm9yZzpoZS1rZXktMTIz"};
Expected Update(const std::string& ip, PageReply reply) {
    return {"GET", "/nic/update?hostname=home.example.org&myip=" + ip, kAuth, "", std::move(reply)};
}

TEST(HurricaneElectric, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "good is done", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(200, "good 203.0.113.7"))}, .code = "good"},
        {.title = "each address is a request of its own",
         .values = kEntry,
         .wanted = {"203.0.113.7", "2001:db8::7"},
         .exchanges = {Update("203.0.113.7", Reply(200, "nochg 203.0.113.7")), Update("2001:db8::7", Reply(200, "good 2001:db8::7"))},
         .code = "good"},
        {.title = "a wrong key stops, even with a 200", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(200, "badauth"))}, .kind = dns::AnswerKind::UserFault, .code = "badauth"},
        {.title = "a name without dynamic DNS stops", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(200, "nohost"))}, .kind = dns::AnswerKind::UserFault, .code = "nohost"},
        {.title = "abuse (too frequent) waits ten minutes", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(200, "abuse"))}, .kind = dns::AnswerKind::PassingFault, .code = "abuse",
         .wait = std::chrono::minutes(10)},
        {.title = "an empty answer waits half an hour", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(200, ""))}, .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::minutes(30)},
        {.title = "a server error waits half an hour", .values = kEntry, .wanted = {"203.0.113.7", ""},
         .exchanges = {Update("203.0.113.7", Reply(500, ""))}, .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::minutes(30)},
    };
    RunProviderCases("he", "", cases, {"he-key-123"});
}

}  // namespace
}  // namespace corvane::test
