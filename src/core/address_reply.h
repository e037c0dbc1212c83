#pragma once
// Reading a lookup page's reply as one address, for the strict lookups.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class AddressFamily { IPv4, IPv6 };

// "IPv4" or "IPv6", for messages.
std::string_view FamilyName(AddressFamily family);

// The reply with the surrounding ASCII blanks and line breaks removed, when what is left is
// exactly one address of the family: dotted-decimal for IPv4 (four numbers 0-255, no leading
// zeros), any RFC 4291 text form for IPv6 (no zone, no prefix length). Nothing otherwise.
std::optional<std::string> StrictAddress(std::string_view reply, AddressFamily family);

// The first maxBytes bytes of a reply for the event log: printable ASCII as it is, everything
// else escaped (\n, \r, \t, \xNN), so the entry stays one readable line.
std::string PrintableReply(std::string_view reply, std::size_t maxBytes = 80);

}  // namespace corvane
