// The dyndns2 presets: each one's server path, parameters, user and agent, and the answers of
// the protocol (the services share dyndns2's words).
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kUser{{"Hostname", "home.example.org"}, {"Username", "user"}, {"Password", "pass-9"}};
const std::string kBasic = "Authorization: Basic dXNlcjpwYXNzLTk=";  // user:pass-9

TEST(Dyndns2Presets, NoIp) {
    const std::string agent = std::string("User-Agent: Corvane CorvaneService/Linux-") + CORVANE_VERSION + " support@corvane.example";
    const std::vector<ProviderCase> cases{
        {.title = "both addresses in myip, with No-IP's agent form",
         .values = kUser,
         .wanted = {"203.0.113.7", "2001:db8::7"},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7,2001:db8::7", {kBasic, agent}, "",
                        Reply(200, "good 203.0.113.7,2001:db8::7")}}},
        {.title = "a refused agent stops", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(200, "badagent")}},
         .kind = dns::AnswerKind::UserFault, .code = "badagent"},
        {.title = "911 waits half an hour", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(200, "911")}},
         .kind = dns::AnswerKind::PassingFault, .code = "911", .wait = std::chrono::minutes(30)},
    };
    RunProviderCases("noip", "", cases, {"pass-9"});
}

TEST(Dyndns2Presets, Dynu) {
    const std::vector<ProviderCase> cases{
        {.title = "the IPv6 address in myipv6",
         .values = kUser,
         .wanted = {"203.0.113.7", "2001:db8::7"},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7&myipv6=2001:db8::7", {kBasic}, "",
                        Reply(200, "good")}}},
        {.title = "servererror is tried again", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(200, "servererror")}},
         .kind = dns::AnswerKind::PassingFault, .code = "servererror"},
        {.title = "a wrong password stops", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(200, "badauth")}},
         .kind = dns::AnswerKind::UserFault, .code = "badauth"},
    };
    RunProviderCases("dynu", "", cases, {"pass-9"});
}

TEST(Dyndns2Presets, Ovh) {
    const std::vector<ProviderCase> cases{
        {.title = "system=dyndns first",
         .values = kUser,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?system=dyndns&hostname=home.example.org&myip=203.0.113.7", {kBasic}, "",
                        Reply(200, "nochg 203.0.113.7")}},
         .code = "nochg"},
        {.title = "an unknown DynHost stops", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?system=dyndns&hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(200, "nohost")}},
         .kind = dns::AnswerKind::UserFault, .code = "nohost"},
    };
    RunProviderCases("ovh", "", cases, {"pass-9"});
}

TEST(Dyndns2Presets, Inwx) {
    const std::vector<ProviderCase> cases{
        {.title = "myip and myipv6 together",
         .values = kUser,
         .wanted = {"203.0.113.7", "2001:db8::7"},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7&myipv6=2001:db8::7", {kBasic}, "",
                        Reply(200, "good 203.0.113.7")}}},
        {.title = "an unknown account stops", .values = kUser, .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.example.org&myip=203.0.113.7", {}, "", Reply(401, "badauth")}},
         .kind = dns::AnswerKind::UserFault},
    };
    RunProviderCases("inwx", "", cases, {"pass-9"});
}

TEST(Dyndns2Presets, Dynv6) {
    const std::vector<ProviderCase> cases{
        {.title = "user none and the token",
         .values = {{"Hostname", "home.dynv6.net"}, {"Token", "zone-token"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.dynv6.net&myip=203.0.113.7",
                        {"Authorization: Basic bm9uZTp6b25lLXRva2Vu"}, "", Reply(200, "good 203.0.113.7")}}},
        {.title = "a server error is tried again", .values = {{"Hostname", "home.dynv6.net"}, {"Token", "zone-token"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/nic/update?hostname=home.dynv6.net&myip=203.0.113.7", {}, "", Reply(500, "")}},
         .kind = dns::AnswerKind::PassingFault, .code = "HTTP 500"},
    };
    RunProviderCases("dynv6", "", cases, {"zone-token"});
}

}  // namespace
}  // namespace corvane::test
