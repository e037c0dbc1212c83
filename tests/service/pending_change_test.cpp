/*
 * Saves pending changes to a hive, loads them back and compares field by field, then checks that a
 * clear removes the record. An empty optional from LoadPendingChange stands for "nothing pending",
 * both before the first save and after the clear.
 */
#include "service/pending_change.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace corvane {
namespace {

TEST(PendingChange, KeptWholeUntilCleared) {
    test::TempDir dir;
    Hive hive(dir / "registry.db");
    EXPECT_FALSE(LoadPendingChange(hive).has_value());

    struct Case {
        const char* name;
        PendingChange change;
    };
    PendingChange both;
    both.ipv4 = both.ipv6 = true;
    both.publicIPAddress = "203.0.113.5";
    both.previousIPv4 = "";  // the first change ever
    both.publicIPv6Address = "2001:db8::1";
    both.previousIPv6 = "2001:db8::2";
    both.localIPAddress = "No. IP Address";
    both.computerName = "HOMEBOX";
    both.done = {"email", "webhook IPv4"};
    PendingChange onlyIPv6;
    onlyIPv6.ipv6 = true;
    onlyIPv6.publicIPv6Address = "2001:db8::3";
    PendingChange aReplyWithABreak;
    aReplyWithABreak.ipv4 = true;
    aReplyWithABreak.publicIPAddress = "198.51.100.7\r\n";
    aReplyWithABreak.previousIPv4 = "203.0.113.5";
    const Case cases[] = {{"both families, some actions done", both},
                          {"IPv6 only, nothing done", onlyIPv6},
                          {"an address as the page sent it", aReplyWithABreak}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each save lands on the record of the case before, with no clear in between. The
        // IPv6-only case has no IPv4 address and no finished actions, so anything left over from
        // the first case would fail its comparisons.
        SavePendingChange(hive, c.change);
        // A second Hive on the same file does the reading, so the change has to have reached the
        // file by the time the save returns.
        const auto back = LoadPendingChange(Hive(dir / "registry.db"));
        ASSERT_TRUE(back.has_value());
        // No case sets this flag; the load turns it on to mark a change that came from the hive.
        EXPECT_TRUE(back->resumed);
        EXPECT_EQ(back->ipv4, c.change.ipv4);
        EXPECT_EQ(back->ipv6, c.change.ipv6);
        EXPECT_EQ(back->publicIPAddress, c.change.publicIPAddress);
        EXPECT_EQ(back->previousIPv4, c.change.previousIPv4);
        EXPECT_EQ(back->publicIPv6Address, c.change.publicIPv6Address);
        EXPECT_EQ(back->previousIPv6, c.change.previousIPv6);
        EXPECT_EQ(back->localIPAddress, c.change.localIPAddress);
        EXPECT_EQ(back->computerName, c.change.computerName);
        EXPECT_EQ(back->done, c.change.done);
        for (const std::string& action : c.change.done) EXPECT_TRUE(back->Done(action)) << action;
        EXPECT_FALSE(back->Done("history IPv4"));
    }
    ClearPendingChange(hive);
    EXPECT_FALSE(LoadPendingChange(hive).has_value());
    // The settings key around it is left alone.
    EXPECT_TRUE(hive.EnumValues(kSettingsKey).empty());
}

}  // namespace
}  // namespace corvane
