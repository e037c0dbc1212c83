#include "core/phone_number.h"

#include <algorithm>

namespace corvane {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '-' || c == '.' || c == '(' || c == ')'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string PhoneNumberDigits(std::string_view typed) {
    std::string kept;
    for (const char c : typed)
        if (!IsSeparator(c)) kept += c;
    if (kept.starts_with("+1")) return kept.substr(2);
    // A national number never starts with 1, so a 1 before ten digits is the country code.
    if (kept.size() == kPhoneDigits + 1 && kept.front() == '1' && std::all_of(kept.begin(), kept.end(), IsDigit))
        return kept.substr(1);
    return kept;
}

std::optional<std::string> PhoneNumberProblem(std::string_view number) {
    if (number.empty()) return std::nullopt;
    const std::string quoted = "'" + std::string(number) + "'";
    if (!std::all_of(number.begin(), number.end(), IsDigit)) {
        return "The phone number is 10 digits (the carrier gateways take no country code but +1), not " + quoted;
    }
    if (number.size() != kPhoneDigits) {
        return "The phone number is 10 digits, not " + std::to_string(number.size()) + ": " + quoted;
    }
    return std::nullopt;
}

}  // namespace corvane
