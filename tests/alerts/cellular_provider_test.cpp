#include "alerts/cellular_provider.h"

#include <gtest/gtest.h>

#include "core/errors.h"

namespace corvane {
namespace {

TEST(ParseCellularProviders, SkipsLineZeroAndKeepsOrder) {
    auto providers = ParseCellularProviders({"2", "Verizon|vtext.com", "Empty|", "Bell|txt.bell.ca"});
    ASSERT_EQ(providers.size(), 3u);
    EXPECT_EQ(providers[0].Name, "Verizon");
    EXPECT_EQ(providers[0].Gateway, "vtext.com");
    EXPECT_EQ(providers[1].Name, "Empty");
    EXPECT_EQ(providers[1].Gateway, "");
    EXPECT_EQ(providers[2].Gateway, "txt.bell.ca");
}

TEST(ParseCellularProviders, ShortRepliesGiveNoEntries) {
    EXPECT_TRUE(ParseCellularProviders({}).empty());
    EXPECT_TRUE(ParseCellularProviders({"-1"}).empty());
    // Line 0 is skipped whatever it holds.
    EXPECT_EQ(ParseCellularProviders({"not a number|x", "A|a"}).size(), 1u);
}

TEST(ParseCellularProviders, LineWithoutBarAbandonsTheReply) {
    try {
        ParseCellularProviders({"1", "A|a", "no bar here"});
        ADD_FAILURE() << "accepted a line without |";
    } catch (const ListIndexError& e) {
        // "no bar here" splits into one field, at index 0, so asking for the gateway at index 1 is
        // what fails.
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW(ParseCellularProviders({"0", ""}), ListIndexError);
}

TEST(ParseCellularProviders, ExtraFieldsAreIgnored) {
    auto providers = ParseCellularProviders({"0", "A|b|c"});
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].Gateway, "b");
}

}  // namespace
}  // namespace corvane
