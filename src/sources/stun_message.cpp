/*
 * Builds a STUN Binding request and reads the datagram that answers it, without touching a socket.
 * The caller's transaction id ties the two together: it is written into the request, must come
 * back in the response, and also unmasks an IPv6 address. ReadResponse checks the header before it
 * walks the attributes, and reports a datagram it cannot use as a failure text instead of
 * throwing.
 */
#include "sources/stun_message.h"

#include <arpa/inet.h>

#include <cstring>

namespace corvane::stun {

namespace {

constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::uint16_t kBindingRequest = 0x0001, kBindingSuccess = 0x0101, kBindingError = 0x0111;
constexpr std::uint16_t kMappedAddress = 0x0001, kErrorCode = 0x0009, kXorMappedAddress = 0x0020;

// Reads two bytes in network order. It checks no bounds, so the caller must know that at + 1 lies
// inside d.
std::uint16_t Get16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]));
}

// The address of a (XOR-)MAPPED-ADDRESS value; empty when malformed.
std::string AddressOf(std::string_view value, bool xored, const TransactionId& id) {
    if (value.size() < 4) return {};
    const auto family = static_cast<unsigned char>(value[1]);
    unsigned char bytes[16];
    std::size_t length = family == 1 ? 4 : family == 2 ? 16 : 0;
    // The size must fit the family exactly: 8 bytes for IPv4, 20 for IPv6. This also bounds the
    // copy into bytes.
    if (length == 0 || value.size() != 4 + length) return {};
    std::memcpy(bytes, value.data() + 4, length);
    if (xored) {
        // The mask is the magic cookie in network order followed by the transaction id; IPv4 uses
        // just the cookie. For example EA 12 D5 43 XOR 21 12 A4 42 gives CB 00 71 01, which is
        // 203.0.113.1.
        unsigned char mask[16] = {0x21, 0x12, 0xA4, 0x42};
        std::memcpy(mask + 4, id.data(), id.size());
        for (std::size_t i = 0; i < length; ++i) bytes[i] ^= mask[i];
    }
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(family == 1 ? AF_INET : AF_INET6, bytes, text, sizeof text);
    return text;
}

Reading Refused(std::string why) { return {.address = {}, .failure = std::move(why)}; }

}  // namespace

std::string BindingRequest(const TransactionId& id) {
    std::string out;
    out += static_cast<char>(kBindingRequest >> 8);
    out += static_cast<char>(kBindingRequest & 0xff);
    out += std::string(2, '\0');  // no attributes
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((kMagicCookie >> shift) & 0xff);
    out.append(reinterpret_cast<const char*>(id.data()), id.size());
    return out;
}

Reading ReadResponse(std::string_view d, const TransactionId& id) {
    if (d.size() < 20) return Refused("datagram shorter than a STUN header");
    if (static_cast<unsigned char>(d[0]) & 0xc0) return Refused("not a STUN message");
    const std::uint32_t cookie = (static_cast<std::uint32_t>(Get16(d, 4)) << 16) | Get16(d, 6);
    if (cookie != kMagicCookie) return Refused("no STUN magic cookie");
    if (std::memcmp(d.data() + 8, id.data(), id.size()) != 0) return Refused("response to another transaction");
    // The length field leaves out the 20-byte header, and attributes are padded to 4 bytes, so a
    // valid length is a multiple of 4.
    if (Get16(d, 2) != d.size() - 20 || Get16(d, 2) % 4 != 0) return Refused("STUN length does not match the datagram");
    const std::uint16_t type = Get16(d, 0);
    if (type != kBindingSuccess && type != kBindingError) return Refused("not a Binding response");
    std::string xorMapped, mapped, error;
    for (std::size_t at = 20; at + 4 <= d.size();) {
        const std::uint16_t attribute = Get16(d, at), length = Get16(d, at + 2);
        if (at + 4 + length > d.size()) return Refused("STUN attribute runs past the message");
        const std::string_view value = d.substr(at + 4, length);
        if (attribute == kXorMappedAddress && xorMapped.empty()) xorMapped = AddressOf(value, true, id);
        if (attribute == kMappedAddress && mapped.empty()) mapped = AddressOf(value, false, id);
        if (attribute == kErrorCode && length >= 4) {
            // The hundreds digit sits in the low three bits of the third byte and the rest in the
            // fourth: 4 and 1 make "401".
            error = std::to_string((static_cast<unsigned char>(value[2]) & 7) * 100 + static_cast<unsigned char>(value[3]));
            if (length > 4) error += " " + std::string(value.substr(4));
        }
        // The length excludes the padding, so the step rounds it up: a 5-byte value moves on by 4
        // + 8 = 12 bytes.
        at += 4 + ((length + 3u) & ~3u);
    }
    // The STUN source compares the start of this text to know that the server refused, so a change
    // of wording must be made there too.
    if (type == kBindingError) return Refused("the server answered error " + (error.empty() ? "(no code)" : error));
    if (!xorMapped.empty()) return {.address = xorMapped, .failure = {}};
    if (!mapped.empty()) return {.address = mapped, .failure = {}};
    return Refused("Binding response without a mapped address");
}

}  // namespace corvane::stun
