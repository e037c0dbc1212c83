/*
 * Gathers the hive's international values as text and builds the regional settings from them, with
 * the process locale as the fallback. The locale is read first because it serves in three cases:
 * an unreadable hive, a key with no usable value, and single values that are missing.
 */
#include "service/regional_settings_loader.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <map>

#include "core/text_rules.h"

namespace corvane {

RegionalSettings LoadRegionalSettings(const Hive& hive) {
    const RegionalSettings fromLocale = RegionalSettings::FromProcessLocale();
    std::map<std::string, std::string> values;
    try {
        for (const RegistryValue& value : hive.EnumValues(kInternationalKey)) {
            if (value.type == ValueType::REG_SZ || value.type == ValueType::REG_EXPAND_SZ) {
                values.emplace(value.name, StringFromValueData(value.data));
            } else if (auto number = DwordFromValueData(value.data); value.type == ValueType::REG_DWORD && number) {
                // Numbers are kept in decimal, so a DWORD 1 and the string "1" look the same to
                // the lookup below; values of other types are left out.
                values.emplace(value.name, std::to_string(*number));
            }
        }
    } catch (const std::exception&) {
        return fromLocale;
    }
    if (values.empty()) return fromLocale;
    return RegionalSettings::FromValues(
        [&values](const std::string& name) -> std::optional<std::string> {
            // Value names compare without regard to case, as the registry's do.
            for (const auto& [key, text] : values) {
                if (EqualsIgnoringCase(key, name)) return text;
            }
            return std::nullopt;
        },
        fromLocale);
}

}  // namespace corvane
