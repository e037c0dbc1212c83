#pragma once
// A mobile number as the carriers' mail gateways take it: 10 digits. What a user types or
// pastes is reduced to that first, so that "(555) 010-0100" or "+1 555 010 0100" is kept whole
// rather than cut at the field's length.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::size_t kPhoneDigits = 10;

// The text without blanks, tabs, dashes, dots and brackets, and without a leading "+1" (or a
// "1" before ten more digits). Any other character stays, so the result tells what is wrong.
std::string PhoneNumberDigits(std::string_view typed);

// Why a number (as reduced) is not one the gateways take; nothing for 10 digits and for the
// empty text (no number).
std::optional<std::string> PhoneNumberProblem(std::string_view number);

}  // namespace corvane
