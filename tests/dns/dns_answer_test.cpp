// The one table of what an answer means.
#include <gtest/gtest.h>

#include "dns/dns_answer.h"

namespace corvane::dns {
namespace {

using std::chrono::seconds;

// Checks ClassifyAnswer row by row: a code goes in, and its kind and wait must match the table. A
// new code, or a changed wait, needs its row changed here as well.
TEST(DnsAnswerTest, EachAnswerHasItsClassAndWait) {
    struct Row {
        const char* code;
        AnswerKind kind;
        seconds wait;
    };
    constexpr auto S = AnswerKind::Success, U = AnswerKind::UserFault, P = AnswerKind::PassingFault;
    // Similar codes can differ. HTTP 429 is a passing fault with 300 seconds, while the other 4xx
    // rows are user faults with no wait. SERVFAIL waits 0 seconds but dnserr 1800.
    const Row rows[] = {
        {"good", S, seconds(0)},       {"nochg", S, seconds(0)},      {"NOERROR", S, seconds(0)},
        {"OK", S, seconds(0)},         {"HTTP 200", S, seconds(0)},   {"HTTP 204", S, seconds(0)},
        {"badauth", U, seconds(0)},    {"nohost", U, seconds(0)},     {"notfqdn", U, seconds(0)},
        {"numhost", U, seconds(0)},    {"abuse", U, seconds(0)},      {"badagent", U, seconds(0)},
        {"!donator", U, seconds(0)},   {"NOTAUTH", U, seconds(0)},    {"REFUSED", U, seconds(0)},
        {"NOTZONE", U, seconds(0)},    {"BADKEY", U, seconds(0)},     {"BADSIG", U, seconds(0)},
        {"HTTP 401", U, seconds(0)},   {"HTTP 403", U, seconds(0)},   {"HTTP 404", U, seconds(0)},
        {"HTTP 422", U, seconds(0)},   {"KO", U, seconds(0)},         {"cloudflare 9109", U, seconds(0)},
        {"cloudflare 10000", U, seconds(0)},
        {"911", P, seconds(1800)},     {"dnserr", P, seconds(1800)},  {"SERVFAIL", P, seconds(0)},
        {"BADTIME", P, seconds(0)},    {"HTTP 500", P, seconds(0)},   {"HTTP 503", P, seconds(0)},
        {"HTTP 429", P, seconds(300)}, {"timeout", P, seconds(0)},    {"connection refused", P, seconds(0)},
        // Unknown answers are never repeated quickly.
        {"wibble", P, seconds(1800)},  {"", P, seconds(1800)},        {"HTTP 302", P, seconds(1800)},
        {"HTTP 418", U, seconds(0)},
    };
    for (const Row& row : rows) {
        // Names the code in a failure message, since all rows share the same checks.
        SCOPED_TRACE(row.code);
        const Answer answer = ClassifyAnswer(row.code);
        EXPECT_EQ(answer.kind, row.kind);
        EXPECT_EQ(answer.wait, row.wait);
        EXPECT_EQ(answer.code, row.code);
        // Only the presence of an explanation is required, so its wording can change freely.
        EXPECT_FALSE(answer.meaning.empty());
    }
    // Letter case does not matter; the code is kept as it came.
    EXPECT_EQ(ClassifyAnswer("BadAuth").kind, AnswerKind::UserFault);
    EXPECT_EQ(ClassifyAnswer("BadAuth").code, "BadAuth");
    // Retry-After only ever lengthens the wait.
    EXPECT_EQ(WithWait(ClassifyAnswer("HTTP 429"), seconds(1200)).wait, seconds(1200));
    // HTTP 429 brings 300 seconds of its own. An offer of 1200 is larger and wins; an offer of 10
    // is smaller, so 300 stays.
    EXPECT_EQ(WithWait(ClassifyAnswer("HTTP 429"), seconds(10)).wait, seconds(300));
}

}  // namespace
}  // namespace corvane::dns
