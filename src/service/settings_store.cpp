/*
 * Moves the settings between the registry hive, the in-memory record and the line lists of the
 * protocol; the rows of kSettingsTable say which value, stored form and field belong together.
 * Loading walks the rows through ReadStoredSetting into the record, and a reload does the same on
 * a fresh record first. Saving goes the other way: ApplyLines checks the lines in order, collects
 * them in a SettingsBatch, writes the batch to the hive and only then changes the record.
 * SerialiseSaves spans that whole sequence, while the record's own lock covers just the single
 * reads and updates.
 */
#include "service/settings_store.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "platform/host_lookup.h"

namespace corvane {

namespace {

bool IsStringType(ValueType type) { return type == ValueType::REG_SZ || type == ValueType::REG_EXPAND_SZ; }

[[noreturn]] void ThrowInvalidType(std::string_view name) {
    throw RegistryError("Invalid data type for '" + std::string(name) + "'");
}

// Rows without a registry value are skipped, so an empty name matches none of them. An unknown
// name is a mistake in the calling code, hence logic_error and not the RegistryError that a bad
// stored value gives.
const SettingRow& RowStoredAs(std::string_view name) {
    for (const SettingRow& row : kSettingsTable)
        if (!row.registryValue.empty() && EqualsIgnoringCase(row.registryValue, name)) return row;
    throw std::logic_error("no stored setting named " + std::string(name));
}

}  // namespace

void ReadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage) {
    try {
        storage.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // neither openable nor creatable: the record keeps what it has
    }
    for (const SettingRow& row : kSettingsTable) {
        if (!row.LoadedAtStart()) continue;
        std::string text = ReadStoredSetting(storage.hive, row, &storage.protector).value_or("");
        // A missing value and a stored empty text are the same from here on: both take the row's
        // loadsEmptyAs if it has one.
        if (text.empty() && !row.loadsEmptyAs.empty()) text = row.loadsEmptyAs;
        // A boolean changes only with a stored text; a text field takes what was read.
        if (row.kind == SettingKind::Boolean && text.empty()) continue;
        settings.Store(row, text);
    }
}

void ReloadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage) {
    SettingsRecord fresh;
    ReadSettingsFromRegistry(fresh, storage);
    // All reading, and so all throwing, is over before the shared record is locked. A boolean
    // without a stored text has its initial value in the fresh record, so a reload takes it back
    // to that instead of keeping the one held.
    const TServiceSettings read = fresh.Snapshot();
    settings.Update([&](TServiceSettings& held) {
        for (const SettingRow& row : kSettingsTable) {
            if (!row.LoadedAtStart()) continue;
            if (row.text) held.*row.text = read.*row.text;
            if (row.flag) held.*row.flag = read.*row.flag;
        }
    });
}

std::optional<std::string> ReadStoredSetting(const Hive& hive, const SettingRow& row, const DataProtector* protector) {
    const auto value = hive.ReadValue(kSettingsKey, row.registryValue);
    if (!value) return std::nullopt;
    switch (row.stored) {
        case StoredAs::Text:
        case StoredAs::BooleanText:
        case StoredAs::Protected:
            // A protected row may also hold a plain string, which is returned as it is; only
            // REG_BINARY data goes through the protector.
            if (IsStringType(value->type)) return StringFromValueData(value->data);
            if (row.stored == StoredAs::Protected && value->type == ValueType::REG_BINARY) {
                if (protector == nullptr) throw std::logic_error("a protected setting read without its protector");
                return protector->Unprotect(value->data);
            }
            break;
        case StoredAs::Dword:
            if (value->type == ValueType::REG_DWORD) {
                // Data that does not decode to a number leaves the switch and ends in the same
                // error as a wrong type.
                if (const auto number = DwordFromValueData(value->data)) return std::to_string(*number);
            }
            break;
        case StoredAs::Nothing: break;
    }
    ThrowInvalidType(row.registryValue);
}

std::optional<std::uint32_t> ReadStoredNumber(const Hive& hive, const SettingRow& row) {
    const auto text = ReadStoredSetting(hive, row);
    // The value is read before the row's kind is tested, so a wrong type throws even for a row
    // that is not a Dword. For a Dword row the text was made by to_string from a 32-bit number, so
    // stoul can parse it and the cast loses nothing.
    if (!text || row.stored != StoredAs::Dword) return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(*text));
}

std::string ReadSettingText(const SettingsStorage& storage, std::string_view name) {
    return ReadStoredSetting(storage.hive, RowStoredAs(name), &storage.protector).value_or("");
}

void SettingsBatch::Add(std::string_view name, std::string_view value) {
    // Protecting happens here and not in Write, so an error from it surfaces before this batch has
    // touched the hive.
    if (IsSecretRegistryValue(name))
        values_.push_back({std::string(name), ValueType::REG_BINARY, storage_.protector.Protect(value)});
    else
        values_.push_back({std::string(name), ValueType::REG_SZ, StringValueData(value)});
}

void SettingsBatch::Write() {
    if (values_.empty()) return;
    try {
        storage_.hive.CreateKey(kSettingsKey);
    } catch (const RegistryError&) {
        return;  // a key that cannot be opened takes nothing and reports nothing
    }
    storage_.hive.WriteValues(kSettingsKey, values_);
    // Reached only after a successful write; after a refused one, or a key that cannot be opened,
    // the batch still holds its values.
    values_.clear();
}

std::unique_lock<std::mutex> SerialiseSaves() {
    // One mutex for the whole process, created on the first call. The caller must keep the
    // returned lock in a variable for as long as the save lasts, and must not call again on the
    // same thread meanwhile, since the mutex is not recursive.
    static std::mutex saves;
    return std::unique_lock(saves);
}

void WriteSettingValue(const SettingsStorage& storage, std::string_view name, std::string_view value) {
    SettingsBatch batch(storage);
    batch.Add(name, value);
    batch.Write();
}

StringList BuildSettingsList(const SettingsRecord& settings) {
    return BuildList(settings.Snapshot(), SettingsList::GetSettings);
}

StringList BuildStatusList(SettingsRecord& settings) {
    // The lookup runs before the record is touched, so its lock is not held while the host is
    // asked.
    HostStatus host = LookupHostStatus();
    settings.Set(&TServiceSettings::ComputerName, std::move(host.computerName));
    settings.Set(&TServiceSettings::LocalIPAddress, std::move(host.localIPAddress));
    return BuildList(settings.Snapshot(), SettingsList::UpdateStatus);
}

StringList BuildPublicIPv6List(const SettingsRecord& settings) {
    TServiceSettings s = settings.Snapshot();
    return {"1", s.WatchPublicIPv6 ? s.PublicIPv6Address : std::string()};
}

namespace {

// One transaction for the request. A line that fails stops it there: the lines before it are
// written together and stored, that one and the later ones are left untouched everywhere.
void ApplyLines(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list,
                const SettingContext* checked) {
    // Taken before the snapshot, so the values compared below include whatever the previous save
    // stored.
    const auto saving = SerialiseSaves();
    const TServiceSettings held = settings.Snapshot();
    SettingsBatch batch(storage);
    std::vector<std::pair<const SettingRow*, std::string>> taken;
    std::exception_ptr failure;
    try {
        for (int j = 1; j <= ValueLineCount(SettingsList::SaveSettings); ++j) {
            const SettingRow& row = *RowAtLine(SettingsList::SaveSettings, j);
            const std::string& line = ListAt(list, j);
            // The result is dropped: the call is there to throw on a text that is no boolean
            // before the batch takes the line.
            if (row.kind == SettingKind::Boolean) StrToBool(line);
            if (checked != nullptr && line != SettingText(held, row)) {
                if (auto refusal = RefusalOf(row, line, *checked)) throw ConvertError(*refusal);
            }
            batch.Add(row.registryValue, line);
            taken.emplace_back(&row, line);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The hive comes before the record: if this write throws, the record keeps its old values, and
    // the caller gets the write's error in place of a line's.
    batch.Write();
    settings.Update([&](TServiceSettings& record) {
        for (const auto& [row, line] : taken) StoreSettingText(record, *row, line);
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void ApplySettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list) {
    ApplyLines(settings, storage, list, nullptr);
}

void ApplyCheckedSettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list,
                              const SettingContext& context) {
    ApplyLines(settings, storage, list, &context);
}

}  // namespace corvane
