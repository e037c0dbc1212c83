/*
 * Carries settings between the store and a "Name=value" list: one function builds it from the rows
 * marked byName, the other writes each pair back.
 */
#include "service/named_settings.h"

#include "protocol/named_values.h"

namespace corvane {

StringList BuildNamedSettingsList(const SettingsStorage& storage) {
    NamedValues values;
    for (const SettingRow& row : kSettingsTable) {
        if (!row.byName) continue;
        std::string value = ReadSettingText(storage, row.registryValue);
        if (value.empty()) value = row.loadsEmptyAs;
        values.emplace_back(row.name, std::move(value));
    }
    return NamedValueList(values);
}

void ApplyNamedSettingsList(const SettingsStorage& storage, const StringList& list) {
    // The list is parsed in full before the loop body runs, so a malformed line throws before the
    // first write.
    for (const auto& [name, value] : ReadNamedValueList(list)) {
        WriteSettingValue(storage, NamedSettingToSave(name, value).registryValue, value);
    }
}

}  // namespace corvane
