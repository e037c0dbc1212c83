#include "service/lookup_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace corvane {
namespace {


using Pages = std::vector<std::string>;

// A run of blanks, tabs and line breaks counts as one separator and leaves no empty entry, so a
// text of separators alone gives an empty list. Entries past the eighth are dropped: ten come back
// as "1" to "8".
TEST(SplitLookupPages, BlanksAndLineBreaksSeparateAtMostEightPages) {
    const struct {
        const char* text;
        Pages expected;
    } cases[] = {
        {"http://a.test/getIP3.php", {"http://a.test/getIP3.php"}},
        {"  http://a.test/ \r\n", {"http://a.test/"}},
        {"http://a.test/ https://b.test/", {"http://a.test/", "https://b.test/"}},
        {"http://a.test/\nhttps://b.test/\r\n\t http://c.test/x?y=1", {"http://a.test/", "https://b.test/", "http://c.test/x?y=1"}},
        {"", {}},
        {" \r\n\t", {}},
        {"1 2 3 4 5 6 7 8 9 10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitLookupPages(c.text), c.expected) << c.text;
}

class LookupSettingsTest : public ::testing::Test {
protected:
    void Set(std::string_view name, ValueType type, const std::string& data) {
        hive.WriteValue(kSettingsKey, name, type, data);
    }
    void SetText(std::string_view name, const std::string& text) { Set(name, ValueType::REG_SZ, StringValueData(text)); }

    test::TempDir dir;
    Hive hive{dir / "registry.db"};
};

TEST_F(LookupSettingsTest, NothingSetIsTheDefaultPageTrustedAsItIsAndNoIPv6) {
    LookupSettings s = ReadLookupSettings(hive);
    EXPECT_EQ(s.pages, Pages{"https://api.ipify.org/"});
    EXPECT_FALSE(s.strict);
    EXPECT_FALSE(s.watchIPv6);
    EXPECT_EQ(s.ipv6Pages, Pages{"https://api6.ipify.org/"});
}

TEST_F(LookupSettingsTest, StrictWhenSwitchedOnOrWithSeveralPages) {
    const struct {
        const char* urls;
        std::optional<std::uint32_t> strictSwitch;
        bool strict;
    } cases[] = {
        {"http://a.test/", std::nullopt, false},
        {"http://a.test/", 0, false},
        {"http://a.test/", 1, true},
        {"http://a.test/", 0xFFFFFFFF, true},
        {"http://a.test/ http://b.test/", std::nullopt, true},
        {"http://a.test/ http://b.test/", 0, true},
    };
    for (const auto& c : cases) {
        // The rows share one hive, so the switch has to go first; otherwise a row with
        // std::nullopt would be tested with the switch of the row before it.
        hive.DeleteValue(kSettingsKey, kPublicIPLookupStrictValue);
        SetText(kPublicIPLookupURLValue, c.urls);
        if (c.strictSwitch) Set(kPublicIPLookupStrictValue, ValueType::REG_DWORD, DwordValueData(*c.strictSwitch));
        EXPECT_EQ(ReadLookupSettings(hive).strict, c.strict) << c.urls;
    }
}

TEST_F(LookupSettingsTest, MistypedValuesCountAsUnset) {
    Set(kPublicIPLookupURLValue, ValueType::REG_DWORD, DwordValueData(1));
    Set(kPublicIPLookupStrictValue, ValueType::REG_SZ, StringValueData("1"));
    Set(kWatchPublicIPv6Value, ValueType::REG_DWORD, "\x01");  // three bytes short
    SetText(kPublicIPv6LookupURLValue, " \n ");
    LookupSettings s = ReadLookupSettings(hive);
    EXPECT_EQ(s.pages, Pages{kDefaultPublicIPLookupURL});
    EXPECT_FALSE(s.strict);
    EXPECT_FALSE(s.watchIPv6);
    EXPECT_EQ(s.ipv6Pages, Pages{kDefaultPublicIPv6LookupURL});
}

TEST_F(LookupSettingsTest, IPv6WatchAndItsPages) {
    Set(kWatchPublicIPv6Value, ValueType::REG_DWORD, DwordValueData(1));
    // REG_EXPAND_SZ is read like REG_SZ here, and the colons and brackets of an IPv6 address do
    // not split the text.
    Set(kPublicIPv6LookupURLValue, ValueType::REG_EXPAND_SZ, StringValueData("http://[::1]:8/ https://v6.test/"));
    LookupSettings s = ReadLookupSettings(hive);
    EXPECT_TRUE(s.watchIPv6);
    EXPECT_EQ(s.ipv6Pages, (Pages{"http://[::1]:8/", "https://v6.test/"}));
    EXPECT_FALSE(s.strict);  // the IPv4 lookup keeps its own rule
}


TEST_F(LookupSettingsTest, AddressSourcesAndTheirQuorum) {
    EXPECT_TRUE(ReadLookupSettings(hive).sources.empty()) << "unset: the pages as before";
    SetText("PublicIPSources", "https://a.test/ dns://ns.test/myip.test?type=A\r\n\trouter://\n");
    LookupSettings settings = ReadLookupSettings(hive);
    EXPECT_EQ(settings.sources, (Pages{"https://a.test/", "dns://ns.test/myip.test?type=A", "router://"}));
    EXPECT_EQ(settings.quorum, 2u);
    const struct {
        std::string data;
        ValueType type;
        unsigned quorum;
    } cases[] = {
        {DwordValueData(3), ValueType::REG_DWORD, 3},
        {DwordValueData(1), ValueType::REG_DWORD, 1},
        {DwordValueData(0), ValueType::REG_DWORD, 1},  // no quorum below one source
        {StringValueData("3"), ValueType::REG_SZ, 2},  // mistyped: unset
    };
    for (const auto& c : cases) {
        Set("PublicIPQuorum", c.type, c.data);
        EXPECT_EQ(ReadLookupSettings(hive).quorum, c.quorum);
    }
}

}  // namespace
}  // namespace corvane
