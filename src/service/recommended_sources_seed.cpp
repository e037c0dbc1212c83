/*
 * Gives an empty settings key its first address sources, quorum and strict flag from a word list
 * in a file; every test comes before the first write, so a false return leaves the hive as it was.
 */
#include "service/recommended_sources_seed.h"

#include <fstream>
#include <sstream>

#include "core/settings_table.h"
#include "core/text_rules.h"
#include "service/lookup_settings.h"
#include "service/settings_store.h"

namespace corvane {

bool SeedRecommendedSources(Hive& hive, const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in || !hive.EnumValues(kSettingsKey).empty()) return false;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string listed = text.str();
    std::string sources;
    for (std::string_view word : Words(listed, kMaxAddressSources)) sources += std::string(word) + "\n";
    // A file without a word writes nothing, so the hive still counts as new at the next start.
    if (sources.empty()) return false;
    hive.WriteValue(kSettingsKey, source_setting::kSources, ValueType::REG_SZ, StringValueData(sources));
    hive.WriteValue(kSettingsKey, source_setting::kQuorum, ValueType::REG_DWORD, DwordValueData(kRecommendedQuorum));
    hive.WriteValue(kSettingsKey, kPublicIPLookupStrictValue, ValueType::REG_DWORD, DwordValueData(1));
    return true;
}

}  // namespace corvane
