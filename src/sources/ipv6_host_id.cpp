/*
 * Builds the IPv6 address of another device by joining the leading bits of one address to the
 * trailing bits of a host id. HostIdBytes is the common step of both public functions: it checks
 * the prefix length and hands the text to FromMac or Parse, which give 16 bytes in network order
 * or nothing. CheckedHostId turns a missing result into an exception and otherwise returns the id
 * in normal text form, while AddressWithHostId passes the missing result on.
 */
#include "sources/ipv6_host_id.h"

#include <arpa/inet.h>

#include <array>
#include <cctype>
#include <stdexcept>

namespace corvane {

namespace {

using Bytes = std::array<unsigned char, 16>;

std::optional<Bytes> Parse(std::string_view text) {
    Bytes bytes{};
    const std::string copy(text);
    // A string_view may contain a zero byte, at which inet_pton would stop reading, so "::1"
    // followed by a zero byte and more text would pass as "::1".
    if (copy.find('\0') != std::string::npos || ::inet_pton(AF_INET6, copy.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

// "mac:aa:bb:cc:dd:ee:ff" (or with hyphens) as the EUI-64 interface id in the last 8 bytes.
std::optional<Bytes> FromMac(std::string_view text) {
    std::string_view mac = text.substr(4);
    Bytes id{};
    std::array<unsigned char, 6> octets{};
    for (std::size_t i = 0; i < 6; ++i) {
        if (mac.size() < 2 || !std::isxdigit(static_cast<unsigned char>(mac[0])) ||
            !std::isxdigit(static_cast<unsigned char>(mac[1])))
            return std::nullopt;
        // Both characters are known to be hex digits here, so stoi cannot throw and the value fits
        // 0 to 255.
        octets[i] = static_cast<unsigned char>(std::stoi(std::string(mac.substr(0, 2)), nullptr, 16));
        mac.remove_prefix(2);
        if (i < 5) {
            // Each separator is checked by itself, so colons and hyphens may be mixed.
            if (mac.empty() || (mac[0] != ':' && mac[0] != '-')) return std::nullopt;
            mac.remove_prefix(1);
        }
    }
    if (!mac.empty()) return std::nullopt;
    // Modified EUI-64 flips the universal/local bit of the first octet and puts ff:fe in the
    // middle: 00:11:22:33:44:55 becomes ::211:22ff:fe33:4455.
    const unsigned char eui[8] = {static_cast<unsigned char>(octets[0] ^ 0x02), octets[1], octets[2], 0xff, 0xfe,
                                  octets[3], octets[4], octets[5]};
    for (int i = 0; i < 8; ++i) id[8 + i] = eui[i];
    return id;
}

std::optional<Bytes> HostIdBytes(std::string_view hostId, int prefixLength) {
    if (prefixLength < 1 || prefixLength > 127) return std::nullopt;
    if (hostId.size() > 4 && (hostId.substr(0, 4) == "mac:" || hostId.substr(0, 4) == "MAC:")) {
        // The interface id fills exactly the last 64 bits; a longer prefix would cut into it and a
        // shorter one would leave zero bits between.
        if (prefixLength != 64) return std::nullopt;
        return FromMac(hostId);
    }
    return Parse(hostId);
}

}  // namespace

std::string CheckedHostId(std::string_view hostId, int prefixLength) {
    // HostIdBytes rejects the same range, but only as "nothing"; checking here first gives the
    // length its own message.
    if (prefixLength < 1 || prefixLength > 127)
        throw std::invalid_argument("IPv6PrefixLength must be from 1 to 127");
    const auto id = HostIdBytes(hostId, prefixLength);
    if (!id) {
        throw std::invalid_argument(hostId.starts_with("mac:") || hostId.starts_with("MAC:")
                                        ? "IPv6HostID: a MAC host id needs IPv6PrefixLength 64 and the form mac:aa:bb:cc:dd:ee:ff"
                                        : "IPv6HostID must be an IPv6 host id like ::1234:5678:9abc:def0, or mac:aa:bb:cc:dd:ee:ff");
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, id->data(), text, sizeof text);
    return text;
}

std::optional<std::string> AddressWithHostId(std::string_view address, std::string_view hostId, int prefixLength) {
    const auto prefix = Parse(address);
    const auto id = HostIdBytes(hostId, prefixLength);
    if (!prefix || !id) return std::nullopt;
    Bytes out{};
    for (int bit = 0; bit < 128; ++bit) {
        const int byte = bit / 8;
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        // Working by bits lets the border fall inside a byte. With length 60, byte 7 takes its
        // upper four bits from the prefix and its lower four from the id: 0xab and 0x05 give 0xa5.
        const Bytes& from = bit < prefixLength ? *prefix : *id;
        out[byte] |= from[byte] & mask;
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, out.data(), text, sizeof text);
    return std::string(text);
}

}  // namespace corvane
