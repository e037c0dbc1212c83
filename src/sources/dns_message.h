#pragma once
// The DNS messages of a whoami question, built and read by hand: one question, and an answer
// that must be the reply to exactly that question.
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::whoami {

inline constexpr std::uint16_t kTypeA = 1, kTypeTXT = 16, kTypeAAAA = 28;
inline constexpr std::uint16_t kClassIN = 1, kClassCH = 3;

struct Question {
    std::uint16_t id = 0;
    std::string name;  // dotted, without the final dot
    std::uint16_t type = kTypeA;
    std::uint16_t klass = kClassIN;
};

// The query's wire form; throws std::invalid_argument for a name that cannot be one.
std::string BuildQuery(const Question& question);

struct Reading {
    bool truncated = false;  // TC set: ask again over TCP
    std::string address;     // the one A, AAAA or single-string TXT answer
    std::string failure;     // why the reply is refused
};

// Reads a reply to the question: QR set, the same id and question, RCODE 0, exactly one answer
// record of the question's name, type and class (a TXT holding one string).
Reading ReadReply(std::string_view reply, const Question& question);

}  // namespace corvane::whoami
