#pragma once
// The machine's own global IPv6 addresses, read from the kernel (netlink) with their flags, and
// the one to publish: a stable address, never a temporary (privacy), deprecated, tentative or
// failed one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct InterfaceAddress {
    std::string address;
    unsigned interfaceIndex = 0;
    std::uint32_t flags = 0;  // IFA_F_*
    std::uint32_t validSeconds = 0xffffffff;
};

// Every IPv6 address of global scope; throws std::runtime_error when netlink cannot be read.
std::vector<InterfaceAddress> GlobalIPv6Addresses();

// The best of the interface's addresses to publish, or nothing with the reason in `why`: only
// public ones without IFA_F_TEMPORARY, DEPRECATED, TENTATIVE, DADFAILED or OPTIMISTIC; then a
// permanent (static) one, then a stable base (MANAGETEMPADDR, STABLE_PRIVACY), then the longest
// valid lifetime, then the lowest address.
std::optional<std::string> StableAddress(const std::vector<InterfaceAddress>& addresses, unsigned interfaceIndex,
                                         std::string* why = nullptr);

// The interface IPv6 traffic to the Internet leaves by; 0 when there is none.
unsigned DefaultIPv6Interface();

}  // namespace corvane
