// The package's recommended address sources go into a new hive only.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/text_rules.h"
#include "platform/registry.h"
#include "sources/address_source.h"
#include "service/recommended_sources_seed.h"
#include "support/test_support.h"

namespace corvane {
namespace {

TEST(RecommendedSources, SeedANewHiveOnly) {
    test::TempDir dir;
    const auto file = dir / "recommended-sources";
    test::WriteFile(file, "https://a.example/\n  dns://ns.example/myip.example?type=A\trouter://\n");
    struct Case {
        const char* what;
        bool existingValue;
        bool carriers;
        bool fileThere;
        bool seeded;
    };
    const Case cases[] = {
        {"a new hive", false, false, true, true},
        {"a new hive with the carrier table imported", false, true, true, true},
        {"a hive that holds a setting", true, false, true, false},
        {"no file beside the programs", false, false, false, false},
    };
    for (const Case& c : cases) {
        test::TempDir hiveDir;
        Hive hive(hiveDir / "registry.db");
        if (c.existingValue) hive.WriteValue(kSettingsKey, "EmailAddress", ValueType::REG_SZ, StringValueData("a@b.c"));
        if (c.carriers) hive.WriteValue(kProvidersKey, "0", ValueType::REG_SZ, StringValueData("x"));
        EXPECT_EQ(SeedRecommendedSources(hive, c.fileThere ? file : dir / "missing"), c.seeded) << c.what;
        const auto sources = hive.ReadValue(kSettingsKey, "PublicIPSources");
        EXPECT_EQ(sources.has_value(), c.seeded) << c.what;
        if (!c.seeded) continue;
        EXPECT_EQ(sources->data, StringValueData("https://a.example/\ndns://ns.example/myip.example?type=A\nrouter://\n"));
        EXPECT_EQ(hive.ReadValue(kSettingsKey, "PublicIPQuorum")->data, DwordValueData(2));
        EXPECT_EQ(hive.ReadValue(kSettingsKey, "PublicIPLookupStrict")->data, DwordValueData(1));
    }
}

TEST(RecommendedSources, ThePackagedListIsValidAndIndependent) {
    // Three pages of different operators, one DNS source and the router.
    const std::string list = test::ReadFile(test::SourceDir() / "packaging" / "recommended-sources");
    std::set<std::string> operators;
    std::map<std::string, int> kinds;
    for (std::string_view word : Words(list, 100)) {
        const SourceUrl url = CheckedSourceUrl(word);
        EXPECT_TRUE(operators.insert(SourceOperator(url)).second) << "two sources of one operator: " << word;
        ++kinds[url.scheme];
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"https", 3}, {"dns", 1}, {"router", 1}}));
}

}  // namespace
}  // namespace corvane
