// interface:// in a network of the test's own: the stable address, never the temporary or the
// deprecated one, whatever their order.
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <net/if.h>

#include "sources/address_source.h"
#include "sources/interface_addresses.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Builds a private network with one veth pair and checks which IPv6 address the interface source
// picks in it. SetUp makes cv6 and its peer, or skips the test where no namespace can be had; the
// test then adds addresses, waits through Flagged for the kernel to do its part, and reads the
// choice through Ask. The second test needs no network: it hands invented addresses straight to
// StableAddress to pin down the order of preference.
class InterfaceSource : public ::testing::Test {
protected:
    void SetUp() override {
        if (!net_.Available()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
        net_.Ip({"link", "add", "cv6", "type", "veth", "peer", "name", "cv6p"});
        // The setting exists under this name only once cv6 does, and it must be on before the test
        // adds its address, or the kernel would make no temporary one.
        ASSERT_EQ(test::RunCommand({"sysctl", "-qw", "net.ipv6.conf.cv6.use_tempaddr=2"}), 0);
        net_.Ip({"link", "set", "cv6", "up"});
        // A veth end has carrier only while its peer is up as well, so both are raised.
        net_.Ip({"link", "set", "cv6p", "up"});
    }

    SourceAnswer Ask(const std::string& url) {
        return AskSource(ParseSourceUrl(url), AddressFamily::IPv6, SourceEnvironment{});
    }

    std::vector<InterfaceAddress> Flagged(std::uint32_t flag) {
        std::vector<InterfaceAddress> out;
        for (const auto& a : GlobalIPv6Addresses())
            if (a.interfaceIndex == ::if_nametoindex("cv6") && (a.flags & flag)) out.push_back(a);
        return out;
    }

    test::NetworkNamespace net_;
};

TEST_F(InterfaceSource, ChoosesTheStableAddress) {
    // The stable base of privacy addresses: the kernel makes a temporary one beside it.
    net_.Ip({"addr", "add", "2001:db8:1:2::10/64", "dev", "cv6", "mngtmpaddr", "nodad"});
    // Lower, so it would win on the address alone, but its preferred time is over.
    net_.Ip({"addr", "add", "2001:db8:1:2::5/64", "dev", "cv6", "nodad", "preferred_lft", "0", "valid_lft", "3600"});
    net_.Ip({"addr", "add", "fd00::1/64", "dev", "cv6", "nodad"});
    net_.Ip({"-6", "route", "add", "default", "via", "2001:db8:1:2::1", "dev", "cv6"});
    // The kernel makes the temporary address in its own time; asking earlier could pass with none
    // there to reject.
    ASSERT_TRUE(test::WaitUntil([&] { return !Flagged(IFA_F_TEMPORARY).empty(); }, 30s)) << "no temporary address made";
    // Guards the setup: unless ::5 carries the flag, choosing ::10 proves nothing about deprecated
    // addresses.
    ASSERT_FALSE(Flagged(IFA_F_DEPRECATED).empty());

    for (const char* url : {"interface://", "interface://cv6"}) {
        const SourceAnswer a = Ask(url);
        EXPECT_EQ(a.address, "2001:db8:1:2::10") << url << ": " << a.failure;
    }
    // Without the stable one nothing is published, and the reason names those passed over.
    net_.Ip({"addr", "del", "2001:db8:1:2::10/64", "dev", "cv6"});
    net_.Ip({"addr", "add", "2001:db8:1:2::20/64", "dev", "cv6", "nodad", "preferred_lft", "0", "valid_lft", "3600"});
    const SourceAnswer none = Ask("interface://cv6");
    EXPECT_FALSE(none.Ok());
    EXPECT_NE(none.failure.find("no stable global IPv6 address on the interface"), std::string::npos) << none.failure;
    EXPECT_NE(none.failure.find("2001:db8:1:2::5 (deprecated)"), std::string::npos) << none.failure;
    EXPECT_EQ(Ask("interface://nosuch0").failure, "no interface named nosuch0");
}

// The winners do not win by a weaker rule: ::7 with stable privacy and 100 left beats the lower
// ::1 with 9000, and ::2 with 9000 beats ::1 with 100. Only at equal lifetimes does the lower
// address decide, ::a over ::b though listed second. The temporary address is permanent too, which
// shows that exclusion comes before ranking.
TEST(StableAddressChoice, PrefersStaticThenStableThenLongestLived) {
    const unsigned i = 3;
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> addresses;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"static over stable privacy",
         {{"2001:db8::2", i, IFA_F_STABLE_PRIVACY, 100}, {"2001:db8::9", i, IFA_F_PERMANENT, 100}}, "2001:db8::9"},
        {"stable privacy over a plain SLAAC one",
         {{"2001:db8::1", i, 0, 9000}, {"2001:db8::7", i, IFA_F_STABLE_PRIVACY, 100}}, "2001:db8::7"},
        {"longest valid lifetime", {{"2001:db8::1", i, 0, 100}, {"2001:db8::2", i, 0, 9000}}, "2001:db8::2"},
        {"lowest address last", {{"2001:db8::b", i, 0, 100}, {"2001:db8::a", i, 0, 100}}, "2001:db8::a"},
        {"never temporary, tentative or failed",
         {{"2001:db8::1", i, IFA_F_TEMPORARY | IFA_F_PERMANENT, 100},
          {"2001:db8::2", i, IFA_F_TENTATIVE, 100},
          {"2001:db8::3", i, IFA_F_DADFAILED, 100},
          {"2001:db8::4", i, IFA_F_OPTIMISTIC, 100}},
         std::nullopt},
        {"another interface's does not count", {{"2001:db8::1", i + 1, IFA_F_PERMANENT, 100}}, std::nullopt},
        {"a unique local address is not public", {{"fd12::1", i, IFA_F_PERMANENT, 100}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(StableAddress(c.addresses, i), c.chosen) << c.what;
}

}  // namespace
}  // namespace corvane
