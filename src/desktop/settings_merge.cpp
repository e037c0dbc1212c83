/*
 * Compares three sets of values to sort each saved setting the service changed into one to adopt
 * or one the user must decide.
 */
#include "desktop/settings_merge.h"

namespace corvane {

namespace {

bool Saved(const std::string& name) {
    const SettingRow* row = FindSetting(name);
    return row && (row->LineIn(SettingsList::SaveSettings) || row->byName);
}

std::string ValueIn(const SettingValues& values, const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

ServiceChanges ChangesSinceRead(const SettingValues& base, const SettingValues& shown, const SettingValues& service) {
    ServiceChanges changes;
    for (const auto& [name, now] : service) {
        // A row absent from `base` counts as empty, so it is a change only if the service holds
        // text for it.
        if (!Saved(name) || ValueIn(base, name) == now) continue;
        const auto edit = shown.find(name);
        // With base "25" and service "587": shown "25" or absent adopts 587, shown "465" is a
        // conflict, shown "587" needs neither.
        if (edit == shown.end() || edit->second == ValueIn(base, name)) {
            changes.takeFromService[name] = now;
        } else if (edit->second != now) {
            changes.conflicts.push_back(name);
        }
    }
    return changes;
}

std::string FieldNames(const std::vector<std::string>& rows) {
    std::string names;
    for (const std::string& name : rows) {
        const SettingRow* row = FindSetting(name);
        if (!names.empty()) names += ", ";
        names += row ? std::string(row->Label()) : name;
    }
    return names;
}

}  // namespace corvane
