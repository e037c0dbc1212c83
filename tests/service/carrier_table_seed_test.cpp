/*
 * Fills the provider key of a hive from tab-separated carrier files and checks what lands there.
 * Seeding acts only while the key is missing, whereas importing replaces what is there. Refused
 * tables must leave the hive without the key. The last tests follow the shipped table from its
 * file through the hive to the provider list, and check that the build's copy matches it.
 */
#include "service/carrier_table_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/errors.h"
#include "core/program_paths.h"
#include "service/provider_table.h"
#include "support/test_support.h"

namespace corvane {
namespace {

// Names come back in the order EnumValues gives them, so comparing the vectors checks order as
// well as content.
std::vector<std::string> ProviderNames(const Hive& hive) {
    std::vector<std::string> names;
    for (const auto& v : hive.EnumValues(kProvidersKey)) names.push_back(v.name);
    return names;
}

// The directory is declared first because the other two members are built from its path; it is
// also destroyed last, after the hive. No table file exists until a test writes one.
class CarrierSeedTest : public ::testing::Test {
protected:
    test::TempDir dir;
    Hive hive{dir / "registry.db"};
    std::filesystem::path tsv = dir / "carriers.tsv";
};

TEST_F(CarrierSeedTest, WritesTheTableInFileOrderWhenTheKeyIsMissing) {
    // One input covers a comment, an empty line, CRLF, blanks around both fields and a last line
    // without a line break. Zed stands before Alpha so that sorted output would fail.
    test::WriteFile(tsv, "# comment\n\nZed Mobile\tzed.example\r\n  Alpha \t alpha.example \nMid\tmid.example");
    EXPECT_TRUE(SeedDefaultCarrierTable(hive, tsv));
    EXPECT_EQ(ProviderNames(hive), (std::vector<std::string>{"Zed Mobile", "Alpha", "Mid"}));
    auto alpha = hive.ReadValue(kProvidersKey, "Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->type, ValueType::REG_SZ);
    EXPECT_EQ(StringFromValueData(alpha->data), "alpha.example");
}

TEST_F(CarrierSeedTest, LeavesAnExistingKeyAlone) {
    hive.WriteValue(kProvidersKey, "Mine", ValueType::REG_SZ, StringValueData("mine.example"));
    test::WriteFile(tsv, "Other\tother.example\n");
    EXPECT_FALSE(SeedDefaultCarrierTable(hive, tsv));
    // Returning false instead of throwing shows that the key is looked at before the file is
    // opened.
    EXPECT_FALSE(SeedDefaultCarrierTable(hive, dir / "missing.tsv")) << "the file is not needed then";
    EXPECT_EQ(ProviderNames(hive), std::vector<std::string>{"Mine"});
    // Even an empty key counts as in place.
    Hive other(dir / "other.db");
    other.CreateKey(kProvidersKey);
    EXPECT_FALSE(SeedDefaultCarrierTable(other, tsv));
    EXPECT_TRUE(other.EnumValues(kProvidersKey).empty());
}

TEST_F(CarrierSeedTest, ImportReplacesTheTable) {
    hive.WriteValue(kProvidersKey, "Old", ValueType::REG_SZ, StringValueData("old.example"));
    test::WriteFile(tsv, "B\tb.example\nA\ta.example\n");
    ImportCarrierTable(hive, tsv);
    EXPECT_EQ(ProviderNames(hive), (std::vector<std::string>{"B", "A"}));
}

// The name becomes the test's suffix, so it must be unique and alphanumeric; expected is only a
// part of the error message.
struct BadTable {
    std::string name;
    std::string content;
    std::string expected;
    friend void PrintTo(const BadTable& c, std::ostream* os) { *os << c.name; }
};

// TestWithParam would bring in a second Test base beside the fixture's, so only the parameter
// interface is mixed in.
class BadTableTest : public CarrierSeedTest, public ::testing::WithParamInterface<BadTable> {};

TEST_P(BadTableTest, NamesTheLineAndWritesNothing) {
    test::WriteFile(tsv, GetParam().content);
    try {
        SeedDefaultCarrierTable(hive, tsv);
        ADD_FAILURE() << "accepted the table";
    } catch (const CorvaneError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    }
    // In NoTab and Twice the first line is good, so a missing key proves that no part of a refused
    // table stays behind.
    EXPECT_FALSE(hive.KeyExists(kProvidersKey));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, BadTableTest,
    ::testing::Values(BadTable{"NoTab", "A\ta.example\nB b.example\n", "line 2: expected"},
                      BadTable{"EmptyName", "\tgw.example\n", "line 1: the display name is empty"},
                      BadTable{"EmptyGateway", "# x\nName\t  \n", "line 2: the gateway domain is empty"},
                      BadTable{"Bar", "A|B\tgw.example\n", "line 1: \"|\" is not allowed"},
                      BadTable{"TwoTabs", "A\tgw.example\tx\n", "line 1: more than one tab"},
                      BadTable{"Twice", "Bell\ta\nBELL\tb\n", "line 2: the name \"BELL\" is given twice"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return info.param.name; });

TEST_F(CarrierSeedTest, MissingFileIsAnError) {
    EXPECT_THROW(SeedDefaultCarrierTable(hive, dir / "missing.tsv"), CorvaneError);
    EXPECT_FALSE(hive.KeyExists(kProvidersKey));
}

TEST_F(CarrierSeedTest, ShippedTableLoadsAsAProviderList) {
    auto shipped = test::SourceDir() / "packaging" / "carriers.tsv";
    auto entries = ReadCarrierTable(shipped);
    // This has to stop the test, since entries[0] and size() - 1 below need a list that is not
    // empty.
    ASSERT_GE(entries.size(), 20u);
    std::set<std::string> names;
    for (const auto& e : entries) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_NE(e.gateway.find('.'), std::string::npos) << e.gateway;
        EXPECT_EQ(e.gateway.find_first_of(" @/"), std::string::npos) << e.gateway;
    }
    ASSERT_TRUE(SeedDefaultCarrierTable(hive, shipped));
    ProviderTable table;
    table.LoadProviderTable(hive);
    StringList list = table.ProviderList();
    ASSERT_EQ(list.size(), entries.size() + 1);
    // The first line holds the last index, not the count: 20 entries give 21 lines, starting with
    // "19".
    EXPECT_EQ(list[0], std::to_string(entries.size() - 1));
    EXPECT_EQ(list[1], entries[0].name + "|" + entries[0].gateway);
    EXPECT_NE(std::find(list.begin(), list.end(), "Verizon|vtext.com"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "Rogers|pcs.rogers.com"), list.end());
}

TEST(CarrierTablePath, TheBuildPutsTheTableBesideThePrograms) {
    auto beside = ProgramDirectory() / "carriers.tsv";
    ASSERT_TRUE(std::filesystem::exists(beside));
    EXPECT_EQ(DefaultCarrierTablePath(), beside);
    // Comparing the contents makes a stale copy beside the programs fail.
    EXPECT_EQ(test::ReadFile(beside), test::ReadFile(test::SourceDir() / "packaging" / "carriers.tsv"));
}

}  // namespace
}  // namespace corvane
