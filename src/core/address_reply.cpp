#include "core/address_reply.h"

#include <arpa/inet.h>

#include <cstdio>

#include "core/text_rules.h"

namespace corvane {

std::string_view FamilyName(AddressFamily family) { return family == AddressFamily::IPv4 ? "IPv4" : "IPv6"; }

std::optional<std::string> StrictAddress(std::string_view reply, AddressFamily family) {
    const std::string address(Trim(reply, kBlanksAndLineEnds));
    if (address.empty()) return std::nullopt;
    // inet_pton reads the text up to its NUL, so an embedded one must not cut it short.
    if (address.find('\0') != std::string::npos) return std::nullopt;
    unsigned char buffer[16];
    const int af = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    if (::inet_pton(af, address.c_str(), buffer) != 1) return std::nullopt;
    return address;
}

std::string PrintableReply(std::string_view reply, std::size_t maxBytes) {
    std::string out;
    for (unsigned char c : reply.substr(0, maxBytes)) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                }
        }
    }
    return out;
}

}  // namespace corvane
