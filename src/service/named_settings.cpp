#include "service/named_settings.h"

#include "core/errors.h"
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
    for (const auto& [name, value] : ReadNamedValueList(list)) {
        const SettingRow& row = NamedSettingToSave(name, value);
        // A value stored already is kept as it is (it may have been set in the hive directly).
        if (value != ReadSettingText(storage, row.registryValue)) {
            if (auto refusal = RefusalOf(row, value)) throw ConvertError(*refusal);
        }
        WriteSettingValue(storage, row.registryValue, value);
    }
}

}  // namespace corvane
