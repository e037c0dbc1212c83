#pragma once
// What a DNS server's or update service's answer means for the entry that got it: the one table.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::dns {

enum class AnswerKind {
    Success,       // the record is in place
    UserFault,     // the user must change a setting: the entry rests until its values change
    PassingFault,  // tried again at a later check
};

struct Answer {
    AnswerKind kind = AnswerKind::PassingFault;
    std::string code;     // "good", "NOTAUTH", "BADSIG", "HTTP 503", "timeout", ...
    std::string meaning;  // for the user: what it means and what to do
    std::chrono::seconds wait{0};  // a passing fault: no new try before this much time
};

// The answer for a code: a dyndns2 or DuckDNS word (first word of the reply), a DNS RCODE or
// TSIG error name, "HTTP <status>", "cloudflare <error code>", or one of the transport words
// ("timeout", "connection refused", "unreachable", "no reply"). An unknown code is a passing fault with
// a wait of 30 minutes, so an update service never sees a quick repeat of what it did not take.
Answer ClassifyAnswer(std::string_view code);
// The table's row for a code; nothing when the table does not name it.
std::optional<Answer> FindAnswer(std::string_view code);

// The answer with its wait raised to at least `wait` (Retry-After).
Answer WithWait(Answer answer, std::chrono::seconds wait);

}  // namespace corvane::dns
