#include "service/settings_store.h"

#include "core/errors.h"
#include "platform/host_lookup.h"

namespace corvane {

namespace {

bool IsStringType(ValueType type) { return type == ValueType::REG_SZ || type == ValueType::REG_EXPAND_SZ; }

[[noreturn]] void ThrowInvalidType(std::string_view name) {
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
}

// A value as text: missing reads as "", string types unchanged up to the first NUL, protected
// binary (secrets only) decrypted; any other type is a registry error.
std::string ReadText(const SettingsStorage& storage, std::string_view name, bool secret) {
    auto value = storage.hive.ReadValue(kSettingsKey, name);
    if (!value) return {};
    if (IsStringType(value->type)) return StringFromValueData(value->data);
    if (secret && value->type == ValueType::REG_BINARY) return storage.protector.Unprotect(value->data);
    ThrowInvalidType(name);
}

}  // namespace

void ReadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage) {
    try {
        storage.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // neither openable nor creatable: the record keeps what it has
    }
    for (const SettingRow& row : kSettingsTable) {
        if (row.registryValue.empty() || !row.InRecord()) continue;
        std::string text = ReadText(storage, row.registryValue, row.secret);
        if (text.empty() && !row.loadsEmptyAs.empty()) text = row.loadsEmptyAs;
        // A boolean changes only with a stored text; a text field takes what was read.
        if (row.kind == SettingKind::Boolean && text.empty()) continue;
        settings.Store(row, text);
    }
}

void ReloadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage) {
    SettingsRecord fresh;
    ReadSettingsFromRegistry(fresh, storage);
    const TServiceSettings read = fresh.Snapshot();
    settings.Update([&](TServiceSettings& held) {
        for (const SettingRow& row : kSettingsTable) {
            if (row.registryValue.empty()) continue;
            if (row.text) held.*row.text = read.*row.text;
            if (row.flag) held.*row.flag = read.*row.flag;
        }
    });
}

std::string ReadSettingText(const SettingsStorage& storage, std::string_view name) {
    return ReadText(storage, name, IsSecretRegistryValue(name));
}

void WriteSettingValue(const SettingsStorage& storage, std::string_view name, std::string_view value) {
    try {
        storage.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // a key that cannot be opened takes nothing and reports nothing
    }
    if (IsSecretRegistryValue(name))
        storage.hive.WriteValue(kSettingsKey, name, ValueType::REG_BINARY, storage.protector.Protect(value));
    else
        storage.hive.WriteValue(kSettingsKey, name, ValueType::REG_SZ, StringValueData(value));
}

StringList BuildSettingsList(const SettingsRecord& settings) {
    return BuildList(settings.Snapshot(), SettingsList::GetSettings);
}

StringList BuildStatusList(SettingsRecord& settings) {
    HostStatus host = LookupHostStatus();
    settings.Set(&TServiceSettings::ComputerName, std::move(host.computerName));
    settings.Set(&TServiceSettings::LocalIPAddress, std::move(host.localIPAddress));
    return BuildList(settings.Snapshot(), SettingsList::UpdateStatus);
}

StringList BuildPublicIPv6List(const SettingsRecord& settings) {
    TServiceSettings s = settings.Snapshot();
    return {"1", s.WatchPublicIPv6 ? s.PublicIPv6Address : std::string()};
}

void ApplySettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list) {
    for (int j = 1; j <= ValueLineCount(SettingsList::SaveSettings); ++j) {
        const SettingRow& row = *RowAtLine(SettingsList::SaveSettings, j);
        const std::string& line = ListAt(list, j);
        // Convert, then write, then store: a position that fails is left untouched everywhere.
        if (row.kind == SettingKind::Boolean) StrToBool(line);
        WriteSettingValue(storage, row.registryValue, line);
        settings.Store(row, line);
    }
}

}  // namespace corvane
