/*
 * Turns the code of a server's reply into an Answer with a kind, a text for the user and a least
 * wait. FindAnswer searches one constant table, where all 2xx and all 5xx statuses share a row
 * each. ClassifyAnswer puts defaults behind that search, so it has an answer for every code, and
 * WithWait lets a caller lengthen the wait afterwards. Nothing is remembered between calls.
 */
#include "dns/dns_answer.h"

#include <array>

#include "core/text_rules.h"

namespace corvane::dns {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The views point at string literals, so the table can be built at compile time; FindAnswer copies
// the texts into the strings of the Answer.
struct Row {
    std::string_view code;
    AnswerKind kind;
    std::string_view meaning;
    seconds wait;
};

constexpr auto S = AnswerKind::Success;
constexpr auto U = AnswerKind::UserFault;
constexpr auto P = AnswerKind::PassingFault;
// Sets no least wait: a passing fault with it leaves the moment of the next try to the caller.
constexpr seconds kNow{0};
constexpr seconds kHalfHour = minutes(30);
constexpr seconds kFiveMinutes = minutes(5);

// Codes compare in any letter case, so the DNS names and the dyndns2 words share the table.
constexpr std::array kAnswers{
    // dyndns2
    Row{"good", S, "the address was set", kNow},
    Row{"nochg", S, "the address was already set", kNow},
    Row{"badauth", U, "the user name or password is wrong", kNow},
    Row{"!donator", U, "the update asked for a feature of a paid account", kNow},
    Row{"notfqdn", U, "the hostname is not a full name", kNow},
    Row{"nohost", U, "the hostname is not in this account", kNow},
    Row{"numhost", U, "too many hosts, or a round-robin set", kNow},
    Row{"abuse", U, "the service has blocked the host or the user", kNow},
    Row{"badagent", U, "the service refuses this client", kNow},
    Row{"badsys", U, "the service refuses the update's system parameter", kNow},
    Row{"!yours", U, "the hostname belongs to another account", kNow},
    Row{"!active", U, "the hostname is not active", kNow},
    Row{"dnserr", P, "the service has a DNS error", kHalfHour},
    Row{"911", P, "the service is down or in maintenance", kHalfHour},
    Row{"servererror", P, "the service has a server error", kHalfHour},
    // DuckDNS
    Row{"OK", S, "the address was set", kNow},
    Row{"KO", U, "the token or the domain is wrong", kNow},
    // DNS answers (RCODE, then the TSIG error)
    Row{"NOERROR", S, "the server applied the update", kNow},
    Row{"FORMERR", U, "the server could not read the update", kNow},
    Row{"SERVFAIL", P, "the server failed", kNow},
    Row{"NOTIMP", U, "the server does not take updates", kNow},
    Row{"REFUSED", U, "the server's policy refuses this key for this name or type", kNow},
    Row{"NOTAUTH", U, "the server is not authoritative for the zone or refuses the key", kNow},
    Row{"NOTZONE", U, "the hostname is outside the zone", kNow},
    Row{"BADSIG", U, "the server refused the key: its secret (or its name or algorithm) is wrong", kNow},
    Row{"BADKEY", U, "the server does not know the key name or algorithm", kNow},
    Row{"BADTIME", P, "this computer's clock and the server's differ by more than five minutes", kNow},
    Row{"NXDOMAIN", P, "a prerequisite failed", kNow},
    Row{"YXDOMAIN", P, "a prerequisite failed", kNow},
    Row{"YXRRSET", P, "a prerequisite failed", kNow},
    Row{"NXRRSET", P, "a prerequisite failed", kNow},
    // HTTP
    Row{"HTTP 2xx", S, "the service applied the update", kNow},
    Row{"HTTP 400", U, "the service could not read the request", kNow},
    Row{"HTTP 401", U, "the token or password is wrong", kNow},
    Row{"HTTP 403", U, "the token is not allowed to change this record", kNow},
    Row{"HTTP 404", U, "the service does not know the zone or the hostname", kNow},
    Row{"HTTP 422", U, "the service refused the record (name out of zone or bad value)", kNow},
    Row{"HTTP 429", P, "too many requests: the service asks to wait", kFiveMinutes},
    Row{"HTTP 5xx", P, "the service has a server error", kNow},
    // Cloudflare's error codes in an answer with "success": false
    Row{"cloudflare 9109", U, "the API token is invalid or not allowed from this address", kNow},
    Row{"cloudflare 10000", U, "the API token lacks the permission to edit this zone's DNS", kNow},
    Row{"cloudflare 6003", U, "the API token is malformed", kNow},
    Row{"cloudflare 6103", U, "the API token is malformed", kNow},
    Row{"cloudflare 7003", U, "the zone does not exist for this token", kNow},
    Row{"cloudflare 7000", U, "the zone does not exist for this token", kNow},
    Row{"cloudflare 1004", U, "Cloudflare refused the record's value", kNow},
    Row{"cloudflare zone", U, "the zone does not exist for this token", kNow},
    // Transport
    Row{"timeout", P, "the server did not answer in time", kNow},
    Row{"connection refused", P, "nothing listens at the server's address and port", kNow},
    Row{"unreachable", P, "the server could not be reached", kNow},
    Row{"no reply", P, "the server sent no usable reply", kNow},
    Row{"mismatch", P, "the server answers another address after the update", kNow},
};

}  // namespace

std::optional<Answer> FindAnswer(std::string_view code) {
    std::string key(code);
    // Only a code of exactly eight characters is folded, which also guarantees that key[5], the
    // first digit of the status, exists. "HTTP 503" has a 5 there and is looked up as "HTTP 5xx";
    // "HTTP 429" keeps its digits and needs a row of its own.
    if (key.size() == 8 && EqualsIgnoringCase(key.substr(0, 5), "HTTP ")) {
        if (key[5] == '2') key = "HTTP 2xx";
        if (key[5] == '5') key = "HTTP 5xx";
    }
    // The first match wins, so a second row whose code differs only in letter case would never be
    // reached.
    for (const Row& row : kAnswers) {
        // The Answer carries the code as the caller gave it, not the folded key: "HTTP 503" stays
        // visible beside the meaning shared by all 5xx statuses.
        if (EqualsIgnoringCase(row.code, key)) return Answer{row.kind, std::string(code), std::string(row.meaning), row.wait};
    }
    return std::nullopt;
}

Answer ClassifyAnswer(std::string_view code) {
    if (auto known = FindAnswer(code)) return *known;
    const std::string key(code);
    // A 4xx status without a row, such as "HTTP 418", is put down to the user's settings, so it is
    // not treated as a fault that passes. Unlike the table search, this prefix test minds letter
    // case; HttpAnswer writes it in capitals.
    if (key.starts_with("HTTP 4")) return {U, std::string(code), "the service refused the request", kNow};
    // A status such as "HTTP 302" ends here too, having neither a row nor the 4xx prefix.
    return {P, std::string(code), "an answer this program does not know", kHalfHour};
}

// The wait only grows: the 300 seconds of "HTTP 429" stay when 60 are asked for and become 600
// when 600 are. The change is made to a copy, so the caller must use the returned Answer.
Answer WithWait(Answer answer, seconds wait) {
    if (wait > answer.wait) answer.wait = wait;
    return answer;
}

}  // namespace corvane::dns
