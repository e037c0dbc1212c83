#pragma once
// An address for another device of the home network: the current IPv6 prefix plus that
// device's fixed host id, for a DNS entry's AAAA record (IPv6HostID, IPv6PrefixLength).
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr int kDefaultIPv6PrefixLength = 64;

// The interface id of "::1234:5678:9abc:def0" (an IPv6 text whose prefix bits are ignored) or
// of "mac:aa:bb:cc:dd:ee:ff" (modified EUI-64, which needs a /64). Throws std::invalid_argument.
std::string CheckedHostId(std::string_view hostId, int prefixLength = kDefaultIPv6PrefixLength);

// (prefix & mask) | (host id & ~mask), as text; nothing when the address or the host id is no
// IPv6 text, or the length is not from 1 to 127 (the MAC form: 64 only).
std::optional<std::string> AddressWithHostId(std::string_view address, std::string_view hostId,
                                             int prefixLength = kDefaultIPv6PrefixLength);

}  // namespace corvane
