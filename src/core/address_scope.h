#pragma once
// Which addresses can be a home's public address: the IANA special-purpose ranges that no
// one outside can reach. One table serves every address source and every DNS update.
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

enum class DocumentationRanges {
    Accepted,  // 192.0.2.0/24, 198.51.100.0/24, 203.0.113.0/24, 2001:db8::/32: tests use them
    Refused,
};

// The label of the not-public range holding `address` ("private (RFC 1918)", "shared
// address space (CGNAT, RFC 6598)", ...), or nothing when it is a public unicast address.
// Text that is no IPv4 or IPv6 address at all gives "not an IP address".
std::optional<std::string> NotPublicReason(std::string_view address,
                                           DocumentationRanges documentation = DocumentationRanges::Accepted);

inline bool IsPublicAddress(std::string_view address,
                            DocumentationRanges documentation = DocumentationRanges::Accepted) {
    return !NotPublicReason(address, documentation).has_value();
}

// True for 100.64.0.0/10, the provider's shared address space (CGNAT).
bool IsSharedAddressSpace(std::string_view address);

}  // namespace corvane
