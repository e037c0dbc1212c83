#include "service/named_settings.h"

#include <exception>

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
    const NamedValues values = ReadNamedValueList(list);
    const auto saving = SerialiseSaves();
    // One transaction: the values before a refused one are written together, or none at all.
    SettingsBatch batch(storage);
    std::exception_ptr failure;
    try {
        for (const auto& [name, value] : values) {
            const SettingRow& row = NamedSettingToSave(name, value);
            // A value stored already is kept as it is (it may have been set in the hive directly).
            if (value != ReadSettingText(storage, row.registryValue)) {
                if (auto refusal = RefusalOf(row, value)) throw ConvertError(*refusal);
            }
            batch.Add(row.registryValue, value);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    batch.Write();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace corvane
