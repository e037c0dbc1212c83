/*
 * Checks how IP address literals are sorted into public and not public. A value-parameterised test
 * feeds each table row to NotPublicReason and compares the whole optional, so both the verdict and
 * the exact wording count. Two plain tests then cover the stricter documentation mode and the
 * separate check for shared address space.
 */
#include "core/address_scope.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

struct ScopeCase {
    const char* address;
    std::optional<std::string> reason;  // nothing: public
    // GoogleTest finds this friend by argument-dependent lookup and prints the address for a
    // failing row instead of the raw bytes of the struct.
    friend void PrintTo(const ScopeCase& c, std::ostream* os) { *os << c.address; }
};

class AddressScopeTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(AddressScopeTest, TellsTheRange) {
    EXPECT_EQ(NotPublicReason(GetParam().address), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressScopeTest,
    ::testing::Values(
        ScopeCase{"8.8.8.8", std::nullopt}, ScopeCase{"1.1.1.1", std::nullopt},
        // The documentation ranges are what tests publish.
        ScopeCase{"203.0.113.10", std::nullopt}, ScopeCase{"192.0.2.1", std::nullopt},
        ScopeCase{"198.51.100.7", std::nullopt}, ScopeCase{"2001:db8::1", std::nullopt},
        ScopeCase{"2a00:1450:4001::1", std::nullopt},
        ScopeCase{"10.0.0.1", "private (RFC 1918)"}, ScopeCase{"172.31.255.255", "private (RFC 1918)"},
        ScopeCase{"172.32.0.1", std::nullopt}, ScopeCase{"192.168.1.1", "private (RFC 1918)"},
        ScopeCase{"100.64.0.1", "shared address space (CGNAT, RFC 6598)"},
        ScopeCase{"100.127.255.255", "shared address space (CGNAT, RFC 6598)"},
        ScopeCase{"100.128.0.1", std::nullopt}, ScopeCase{"127.0.0.1", "loopback"},
        ScopeCase{"169.254.3.4", "link-local"},
        ScopeCase{"192.0.0.1", "IETF protocol assignments (DS-Lite, NAT64 discovery)"},
        ScopeCase{"198.18.0.1", "benchmarking"}, ScopeCase{"198.19.255.1", "benchmarking"},
        ScopeCase{"198.20.0.1", std::nullopt}, ScopeCase{"224.0.0.1", "multicast"},
        ScopeCase{"240.0.0.1", "reserved"}, ScopeCase{"255.255.255.255", "broadcast"},
        ScopeCase{"0.1.2.3", "\"this network\" (0.0.0.0/8)"},
        ScopeCase{"::ffff:10.0.0.1", "IPv4-mapped"}, ScopeCase{"64:ff9b::a00:1", "NAT64"},
        ScopeCase{"2002:a00:1::1", "6to4"}, ScopeCase{"100::1", "discard-only"},
        ScopeCase{"2001:0:1::1", "IETF protocol assignments (Teredo, ORCHID, AMT, AS112)"},
        ScopeCase{"fd00::1", "unique local (ULA)"}, ScopeCase{"fe80::1", "link-local"},
        ScopeCase{"ff02::1", "multicast"}, ScopeCase{"::1", "loopback"}, ScopeCase{"::", "unspecified"},
        ScopeCase{"4000::1", "outside global unicast (2000::/3)"},
        ScopeCase{"3fff::1", "documentation"},
        ScopeCase{"garbage", "not an IP address"}, ScopeCase{"", "not an IP address"},
        ScopeCase{"1.2.3.4 ", "not an IP address"}));

TEST(AddressScope, DocumentationRangesCanBeRefused) {
    EXPECT_EQ(NotPublicReason("203.0.113.1", DocumentationRanges::Refused), "documentation");
    EXPECT_EQ(NotPublicReason("2001:db8::5", DocumentationRanges::Refused), "documentation");
    EXPECT_FALSE(IsPublicAddress("10.1.1.1"));
    EXPECT_TRUE(IsPublicAddress("203.0.113.1"));
}

TEST(AddressScope, SharedAddressSpaceIsOnly100_64Slash10) {
    EXPECT_TRUE(IsSharedAddressSpace("100.64.0.0"));
    EXPECT_TRUE(IsSharedAddressSpace("100.100.1.1"));
    EXPECT_FALSE(IsSharedAddressSpace("100.63.255.255"));
    EXPECT_FALSE(IsSharedAddressSpace("10.0.0.1"));
    EXPECT_FALSE(IsSharedAddressSpace("2001:db8::1"));
}

}  // namespace
}  // namespace corvane
