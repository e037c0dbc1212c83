/*
 * Checks the "namecheap" provider client, which sets an address with a single GET and learns the
 * outcome from an XML body. Most of the scripted replies have status 200, so the verdict rests on
 * ErrCount, the error text and the address echoed back, not on the HTTP status alone. Each case
 * pairs one reply with the kind of answer it must become: done, a fault for the user to mend, or
 * one to try again later.
 */
#include "providers/provider_cases.h"

namespace corvane::test {
namespace {

const Values kEntry{{"Hostname", "home.example.com"}, {"Password", "ddns-pass word"}};
// Compared as one string, so the order of the parameters counts too. home.example.com is split
// into host=home and domain=example.com, and the space in the password has to arrive as %20.
const std::string kQuery = "/update?host=home&domain=example.com&password=ddns-pass%20word&ip=203.0.113.7";

// The declaration says utf-16 while the string holds one-byte characters, so the client has to
// read the reply in spite of its declaration.
std::string Xml(const std::string& inner) {
    return R"(<?xml version="1.0" encoding="utf-16"?><interface-response><Command>SETDNSHOST</Command>)" + inner +
           "</interface-response>";
}

TEST(Namecheap, Cases) {
    const std::vector<ProviderCase> cases{
        {.title = "ErrCount 0 is done",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "", Reply(200, Xml("<IP>203.0.113.7</IP><ErrCount>0</ErrCount><Done>true</Done>"))}},
         .code = "HTTP 200"},
        {.title = "another address set than the one sent is tried again",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "", Reply(200, Xml("<IP>198.51.100.1</IP><ErrCount>0</ErrCount>"))}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "mismatch"},
        {.title = "the apex is @",
         .values = {{"Hostname", "example.com"}, {"Zone", "example.com"}, {"Password", "p"}},
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", "/update?host=%40&domain=example.com&password=p&ip=203.0.113.7", {}, "",
                        Reply(200, Xml("<ErrCount>0</ErrCount>"))}}},
        {.title = "a wrong password stops with Namecheap's words",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "",
                        Reply(200, Xml("<ErrCount>1</ErrCount><errors><Err1>Passwords do not match</Err1></errors>"))}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "Passwords do not match"},
        {.title = "an unknown domain stops",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "",
                        Reply(200, Xml("<ErrCount>1</ErrCount><errors><Err1>Domain name not found</Err1></errors>"))}},
         .kind = dns::AnswerKind::UserFault,
         .meaningHas = "Domain name not found"},
        {.title = "no XML is tried again in 5 minutes",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "", Reply(200, "<html>maintenance</html>")}},
         .kind = dns::AnswerKind::PassingFault,
         .wait = std::chrono::minutes(5)},
        {.title = "a server error is tried again in 5 minutes",
         .values = kEntry,
         .wanted = {"203.0.113.7", ""},
         .exchanges = {{"GET", kQuery, {}, "", Reply(502, "")}},
         .kind = dns::AnswerKind::PassingFault,
         .code = "HTTP 502",
         .wait = std::chrono::minutes(5)},
    };
    // The secret is the part of the password before its space, so it is found in an answer whether
    // the password stands there plain or with %20.
    RunProviderCases("namecheap", "", cases, {"ddns-pass"});
}

}  // namespace
}  // namespace corvane::test
