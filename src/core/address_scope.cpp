#include "core/address_scope.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace corvane {
namespace {

struct Range {
    const char* prefix;  // an address in text form
    int length;          // prefix length in bits
    const char* label;
    bool documentation = false;
};

// IPv4: everything here is refused as a home's own public address.
constexpr Range kIPv4NotPublic[] = {
    {"0.0.0.0", 8, "\"this network\" (0.0.0.0/8)"},
    {"10.0.0.0", 8, "private (RFC 1918)"},
    {"100.64.0.0", 10, "shared address space (CGNAT, RFC 6598)"},
    {"127.0.0.0", 8, "loopback"},
    {"169.254.0.0", 16, "link-local"},
    {"172.16.0.0", 12, "private (RFC 1918)"},
    {"192.0.0.0", 24, "IETF protocol assignments (DS-Lite, NAT64 discovery)"},
    {"192.0.2.0", 24, "documentation", true},
    {"192.31.196.0", 24, "AS112"},
    {"192.52.193.0", 24, "AMT"},
    {"192.88.99.0", 24, "6to4 relay anycast"},
    {"192.168.0.0", 16, "private (RFC 1918)"},
    {"192.175.48.0", 24, "AS112"},
    {"198.18.0.0", 15, "benchmarking"},
    {"198.51.100.0", 24, "documentation", true},
    {"203.0.113.0", 24, "documentation", true},
    {"224.0.0.0", 4, "multicast"},
    {"240.0.0.0", 4, "reserved"},
};

// IPv6: only 2000::/3 is published, minus these; the rest outside 2000::/3 is named below.
constexpr Range kIPv6NotPublic[] = {
    {"::", 128, "unspecified"},
    {"::1", 128, "loopback"},
    {"::ffff:0:0", 96, "IPv4-mapped"},
    {"64:ff9b::", 96, "NAT64"},
    {"64:ff9b:1::", 48, "NAT64 (local use)"},
    {"100::", 64, "discard-only"},
    {"2001::", 23, "IETF protocol assignments (Teredo, ORCHID, AMT, AS112)"},
    {"2001:db8::", 32, "documentation", true},
    {"2002::", 16, "6to4"},
    {"2620:4f:8000::", 48, "AS112"},
    {"3fff::", 20, "documentation"},
    {"5f00::", 16, "segment routing (SRv6)"},
    {"fc00::", 7, "unique local (ULA)"},
    {"fe80::", 10, "link-local"},
    {"fec0::", 10, "site-local (deprecated)"},
    {"ff00::", 8, "multicast"},
};

template <std::size_t N>
bool InPrefix(const std::array<std::uint8_t, N>& address, const std::array<std::uint8_t, N>& prefix,
              int length) {
    for (int bit = 0; bit < length; ++bit) {
        const int byte = bit / 8;
        const int mask = 0x80 >> (bit % 8);
        if ((address[byte] & mask) != (prefix[byte] & mask)) return false;
    }
    return true;
}

template <std::size_t N, std::size_t M>
std::optional<std::string> Match(const std::array<std::uint8_t, N>& address, int family,
                                 const Range (&table)[M], DocumentationRanges documentation) {
    // The longest prefix wins, so 2001:db8::/32 is told apart from 2001::/23.
    const Range* best = nullptr;
    for (const Range& r : table) {
        std::array<std::uint8_t, N> prefix{};
        inet_pton(family, r.prefix, prefix.data());
        if (InPrefix(address, prefix, r.length) && (best == nullptr || r.length > best->length)) best = &r;
    }
    if (best == nullptr) return std::nullopt;
    if (best->documentation && documentation == DocumentationRanges::Accepted) return std::nullopt;
    return std::string(best->label);
}

}  // namespace

std::optional<std::string> NotPublicReason(std::string_view address, DocumentationRanges documentation) {
    const std::string text(address);
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) {
        if (v4 == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return std::string("broadcast");
        return Match(v4, AF_INET, kIPv4NotPublic, documentation);
    }
    std::array<std::uint8_t, 16> v6{};
    if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
        if (auto reason = Match(v6, AF_INET6, kIPv6NotPublic, documentation)) return reason;
        if ((v6[0] & 0xe0) != 0x20) return std::string("outside global unicast (2000::/3)");
        return std::nullopt;
    }
    return std::string("not an IP address");
}

bool IsSharedAddressSpace(std::string_view address) {
    const std::string text(address);
    std::array<std::uint8_t, 4> v4{};
    if (inet_pton(AF_INET, text.c_str(), v4.data()) != 1) return false;
    return v4[0] == 100 && (v4[1] & 0xc0) == 64;
}

}  // namespace corvane
