#include "service/provider_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/errors.h"
#include "support/test_support.h"

namespace corvane {
namespace {

class ProviderTableTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Hive hive{dir / "registry.db"};
    ProviderTable table;

    void Add(const std::string& name, const std::string& gateway, ValueType type = ValueType::REG_SZ) {
        hive.WriteValue(kProvidersKey, name, type, StringValueData(gateway));
    }
    void AddThree() {
        Add("Verizon", "vtext.com");
        Add("Bell", "txt.bell.ca");
        Add("Alpha", "alpha.example");
    }
};

TEST_F(ProviderTableTest, BeforeTheLoadTheListIsEmpty) {
    EXPECT_FALSE(table.Loaded());
    EXPECT_TRUE(table.ProviderList().empty());
    EXPECT_THROW(table.GatewayFor(0), ListIndexError);
}

TEST_F(ProviderTableTest, TwelveValuesGiveThirteenLines) {
    // Names count down while the gateways count up, so creation order and sorted order differ: i =
    // 0 adds "Carrier 11|gw0.example", which has to stay first.
    for (int i = 0; i < 12; ++i) Add("Carrier " + std::to_string(11 - i), "gw" + std::to_string(i) + ".example");
    table.LoadProviderTable(hive);
    StringList list = table.ProviderList();
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(list[0], "11");
    // Creation order, not sorted.
    EXPECT_EQ(list[1], "Carrier 11|gw0.example");
    EXPECT_EQ(list[12], "Carrier 0|gw11.example");
    EXPECT_TRUE(table.Loaded());
}

TEST_F(ProviderTableTest, KeyWithoutValuesAndMissingKey) {
    table.LoadProviderTable(hive);
    EXPECT_TRUE(table.Loaded());
    EXPECT_TRUE(table.ProviderList().empty()) << "a missing key gives no lines";
    hive.CreateKey(kProvidersKey);
    table.LoadProviderTable(hive);
    EXPECT_EQ(table.ProviderList(), StringList{"-1"});
}

TEST_F(ProviderTableTest, DataIsReadAsText) {
    Add("Empty", "");
    Add("Expand", "%GATEWAY%.example", ValueType::REG_EXPAND_SZ);
    hive.WriteValue(kProvidersKey, "Nothing", ValueType::REG_SZ, "");
    table.LoadProviderTable(hive);
    EXPECT_EQ(table.ProviderList(), (StringList{"2", "Empty|", "Expand|%GATEWAY%.example", "Nothing|"}));
    EXPECT_EQ(table.GatewayFor(0), "");
}

TEST_F(ProviderTableTest, WrongTypeStopsTheLoadKeepingEarlierLines) {
    Add("A", "a.example");
    Add("B", "b.example");
    // The length is spelled out because the data contains NUL bytes, which would end a plain
    // literal after its first byte.
    hive.WriteValue(kProvidersKey, "Number", ValueType::REG_DWORD, std::string("\x01\0\0\0", 4));
    Add("C", "c.example");
    try {
        table.LoadProviderTable(hive);
        ADD_FAILURE() << "loaded a REG_DWORD provider";
    } catch (const RegistryError& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Number'");
    }
    EXPECT_EQ(table.ProviderList(), (StringList{"3", "A|a.example", "B|b.example"}));
}

struct GatewayCase {
    int k;
    std::optional<std::string> gateway;  // else the index error
    // Number expected in the error text, which is k + 1; the rows that have a gateway do not use
    // it. It is wider than int because k = 2147483647 has to give 2147483648 without wrapping.
    long long index;
    friend void PrintTo(const GatewayCase& c, std::ostream* os) { *os << "k=" << c.k; }
};

class GatewayTest : public ProviderTableTest, public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(GatewayTest, PositionKIsLineKPlusOne) {
    AddThree();
    table.LoadProviderTable(hive);
    const GatewayCase& c = GetParam();
    if (c.gateway) {
        EXPECT_EQ(table.GatewayFor(c.k), *c.gateway);
        return;
    }
    try {
        table.GatewayFor(c.k);
        ADD_FAILURE() << "position " << c.k << " gave a gateway";
    } catch (const ListIndexError& e) {
        EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(c.index) + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, GatewayTest,
                         ::testing::Values(GatewayCase{0, "vtext.com", 0}, GatewayCase{2, "alpha.example", 0},
                                           GatewayCase{-1, std::nullopt, 1},  // line 0 has no "|"
                                           GatewayCase{3, std::nullopt, 4}, GatewayCase{-5, std::nullopt, -4},
                                           GatewayCase{2147483647, std::nullopt, 2147483648LL}));

TEST_F(ProviderTableTest, EmptyTableHasNoPositions) {
    table.LoadProviderTable(hive);
    EXPECT_THROW(
        {
            try {
                table.GatewayFor(-1);
            } catch (const ListIndexError& e) {
                EXPECT_STREQ(e.what(), "List index out of bounds (0)");
                throw;
            }
        },
        ListIndexError);
    EXPECT_THROW(table.GatewayFor(0), ListIndexError);
}

TEST_F(ProviderTableTest, ReadersDuringTheLoadSeeNothingOrTheWholeList) {
    for (int i = 0; i < 30; ++i) Add("C" + std::to_string(i), "g" + std::to_string(i));
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        while (!done) {
            auto size = table.ProviderList().size();
            if (size != 0 && size != 31) ++partial;
        }
    });
    for (int i = 0; i < 20; ++i) {
        table.LoadProviderTable(hive);
    }
    done = true;
    reader.join();
    EXPECT_EQ(partial.load(), 0);
}

}  // namespace
}  // namespace corvane
