// Prefix plus host id, for another device's AAAA record.
#include <gtest/gtest.h>

#include "sources/ipv6_host_id.h"

namespace corvane {
namespace {

TEST(IPv6HostId, ThePrefixOfTheAddressAndTheIdOfTheDevice) {
    struct Case {
        const char* address;
        const char* hostId;
        int length;
        std::optional<std::string> result;
    };
    const Case cases[] = {
        {"2001:db8:1:2:174c:aa:bb:cc", "::1234:5678:9abc:def0", 64, "2001:db8:1:2:1234:5678:9abc:def0"},
        // A /56 with the subnet in the host part: only the first 56 bits are the provider's.
        {"2001:db8:aa00:5::1", "0:0:0:1::10", 56, "2001:db8:aa00:1::10"},
        {"2001:db8:aa00:5::1", "::10", 56, "2001:db8:aa00::10"},
        // The host id's own prefix bits are ignored.
        {"2001:db8:1:2::9", "fe80::211:22ff:fe33:4455", 64, "2001:db8:1:2:211:22ff:fe33:4455"},
        // EUI-64 from a MAC: the universal bit flipped, ff:fe in the middle.
        {"2001:db8:1:2::9", "mac:00:11:22:33:44:55", 64, "2001:db8:1:2:211:22ff:fe33:4455"},
        {"2001:db8:1:2::9", "mac:aa-bb-cc-dd-ee-ff", 64, "2001:db8:1:2:a8bb:ccff:fedd:eeff"},
        {"2001:db8:1:2::9", "mac:00:11:22:33:44:55", 56, std::nullopt},
        {"2001:db8:1:2::9", "mac:00:11:22:33:44", 64, std::nullopt},
        {"2001:db8:1:2::9", "::1", 0, std::nullopt},
        {"2001:db8:1:2::9", "::1", 128, std::nullopt},
        {"198.51.100.1", "::1", 64, std::nullopt},
        {"2001:db8:1:2::9", "1234", 64, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressWithHostId(c.address, c.hostId, c.length), c.result) << c.address << " + " << c.hostId;
}

TEST(IPv6HostId, ABadHostIdIsRefusedWithTheReason) {
    EXPECT_EQ(CheckedHostId("MAC:00:11:22:33:44:55"), "::211:22ff:fe33:4455");
    EXPECT_THROW(CheckedHostId("mac:00:11:22:33:44:55", 48), std::invalid_argument);
    EXPECT_THROW(CheckedHostId("::1", 200), std::invalid_argument);
    try {
        CheckedHostId("host-7");
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "IPv6HostID must be an IPv6 host id like ::1234:5678:9abc:def0, or mac:aa:bb:cc:dd:ee:ff");
    }
}

}  // namespace
}  // namespace corvane
