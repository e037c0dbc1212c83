/*
 * Checks the machine's own name and IPv4 address as reported by the lookup functions, skipping the
 * address checks on a machine without one.
 */
#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>

namespace corvane {
namespace {

TEST(HostLookup, ComputerNameIsTheHostName) {
    // Zero-filled and one byte larger than the size passed on, so the name is terminated even if
    // it fills the buffer.
    std::array<char, 256> name{};
    ASSERT_EQ(gethostname(name.data(), name.size() - 1), 0);
    EXPECT_EQ(LookupComputerName(), name.data());
    EXPECT_FALSE(LookupComputerName().empty());
}

TEST(HostLookup, LocalAddressIsDottedIPv4OrTheNoAddressText) {
    std::string address = LookupLocalIPAddress();
    if (address == "No. IP Address") GTEST_SKIP() << "this machine has no network address";
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    EXPECT_NE(address.rfind("127.", 0), 0u) << "a loopback address is never the machine's own";
    EXPECT_EQ(LookupLocalIPAddress(), address);
}

}  // namespace
}  // namespace corvane
