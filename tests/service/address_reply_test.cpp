#include "service/address_reply.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(StrictAddress, OneAddressOfTheFamilyTrimmedElseNothing) {
    const struct {
        std::string reply;
        AddressFamily family;
        std::optional<std::string> expected;
    } cases[] = {
        {"203.0.113.7", AddressFamily::IPv4, "203.0.113.7"},
        {"203.0.113.7\n", AddressFamily::IPv4, "203.0.113.7"},
        {" \t203.0.113.7\r\n\r\n", AddressFamily::IPv4, "203.0.113.7"},
        {"0.0.0.0", AddressFamily::IPv4, "0.0.0.0"},
        {"203.000.113.7", AddressFamily::IPv4, std::nullopt},
        {"256.1.1.1", AddressFamily::IPv4, std::nullopt},
        {"203.0.113", AddressFamily::IPv4, std::nullopt},
        {"203.0.113.7 203.0.113.8", AddressFamily::IPv4, std::nullopt},
        {"203.0.113.7,", AddressFamily::IPv4, std::nullopt},
        {"IP: 203.0.113.7", AddressFamily::IPv4, std::nullopt},
        {"203.0.113.7\n2024-01-01 10:00", AddressFamily::IPv4, std::nullopt},
        {std::string("203.0.113.7\0", 12), AddressFamily::IPv4, std::nullopt},
        {"\v203.0.113.7", AddressFamily::IPv4, std::nullopt},  // only blanks and line breaks go
        {"<html><body>Please log in</body></html>", AddressFamily::IPv4, std::nullopt},
        {"", AddressFamily::IPv4, std::nullopt},
        {"\r\n", AddressFamily::IPv4, std::nullopt},
        {"2001:db8::7", AddressFamily::IPv4, std::nullopt},
        {"2001:db8::7\n", AddressFamily::IPv6, "2001:db8::7"},
        {"2001:DB8:0:0:0:0:0:7", AddressFamily::IPv6, "2001:DB8:0:0:0:0:0:7"},
        {"::ffff:203.0.113.7", AddressFamily::IPv6, "::ffff:203.0.113.7"},
        {"fe80::1%eth0", AddressFamily::IPv6, std::nullopt},
        {"2001:db8::/64", AddressFamily::IPv6, std::nullopt},
        {"[2001:db8::7]", AddressFamily::IPv6, std::nullopt},
        {"203.0.113.7", AddressFamily::IPv6, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrictAddress(c.reply, c.family), c.expected) << FamilyName(c.family) << " '" << c.reply << "'";
    }
}

TEST(PrintableReply, EscapesWhatIsNotPrintableAndKeepsTheFirstBytesOnly) {
    EXPECT_EQ(PrintableReply("<p>Login</p>\r\n\tok\\"), "<p>Login</p>\\r\\n\\tok\\\\");
    EXPECT_EQ(PrintableReply(std::string("a\0\x7f\xc3\xa9", 5)), "a\\x00\\x7F\\xC3\\xA9");
    EXPECT_EQ(PrintableReply(std::string(200, 'x')), std::string(80, 'x'));
    EXPECT_EQ(PrintableReply(std::string(79, 'x') + "\n\n"), std::string(79, 'x') + "\\n");
}

}  // namespace
}  // namespace corvane
