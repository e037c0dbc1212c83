/*
 * Formats one fixed time with settings loaded from a hive, first with an empty hive and then with
 * regional values stored in it.
 */
#include "service/regional_settings_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace corvane {
namespace {

// tm counts years from 1900 and months from 0, so 114 and 11 mean December 2014.
std::tm Afternoon() {
    std::tm t{};
    t.tm_year = 114;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 15;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}

TEST(LoadRegionalSettings, HiveValuesWinAndTheRestComeFromTheLocale) {
    // Pins the locale, since the first check depends on it.
    setenv("LC_ALL", "C", 1);
    test::TempDir dir;
    Hive hive(dir / "registry.db");
    EXPECT_EQ(LoadRegionalSettings(hive).FormatLogDateTime(Afternoon()), "12/14/2014 3:07:09 PM");

    hive.WriteValue(kInternationalKey, "sShortDate", ValueType::REG_SZ, StringValueData("dd/MM/yyyy"));
    hive.WriteValue(kInternationalKey, "sDate", ValueType::REG_SZ, StringValueData("."));
    hive.WriteValue(kInternationalKey, "iTime", ValueType::REG_SZ, StringValueData("1"));
    hive.WriteValue(kInternationalKey, "ITLZERO", ValueType::REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    // The pattern's slashes give way to the stored separator.
    EXPECT_EQ(LoadRegionalSettings(hive).FormatLogDateTime(Afternoon()), "14.12.2014 15:07:09");
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace corvane
