#pragma once
// The service's one settings record, its registry store and the three protocol lists.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_table.h"
#include "core/text_rules.h"
#include "platform/data_protection.h"
#include "platform/registry.h"

namespace corvane {


// The record shared by the service thread, the timer's checks and the connection threads.
// Every field is read and replaced whole under one lock, so no reader sees a torn text.
class SettingsRecord {
public:
    SettingsRecord() : data_(InitialServiceSettings()) {}
    TServiceSettings Snapshot() const {
        std::lock_guard lock(mutex_);
        return data_;
    }
    template <class T>
    T Get(T TServiceSettings::*field) const {
        std::lock_guard lock(mutex_);
        return data_.*field;
    }
    template <class T, class V>
    void Set(T TServiceSettings::*field, V&& value) {
        std::lock_guard lock(mutex_);
        data_.*field = std::forward<V>(value);
    }
    // Runs change on the record under its lock: several fields replaced at once.
    template <class Change>
    void Update(Change&& change) {
        std::lock_guard lock(mutex_);
        change(data_);
    }
    // Stores a list's text into the row's field (see StoreSettingText).
    void Store(const SettingRow& row, std::string_view text) {
        std::lock_guard lock(mutex_);
        StoreSettingText(data_, row, text);
    }

private:
    mutable std::mutex mutex_;
    TServiceSettings data_;
};

// The settings key's store: the hive plus the protector for the secret values.
struct SettingsStorage {
    Hive& hive;
    DataProtector& protector;
};

// Loads the record from SOFTWARE\Corvane. Throws ConvertError or RegistryError at the first
// bad value; the fields read before it keep their new values.
void ReadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage);

// Reads the stored settings again, as at start, and replaces them in the record at once; the
// fields that are not stored (the computer name, the local address) stay. A bad value throws,
// and then the record stays as it was.
void ReloadSettingsFromRegistry(SettingsRecord& settings, const SettingsStorage& storage);

// The values of one save, written to SOFTWARE\Corvane in one hive transaction, so neither a
// crash nor another reader ever sees part of them. Each is written as WriteSettingValue would.
class SettingsBatch {
public:
    explicit SettingsBatch(const SettingsStorage& storage) : storage_(storage) {}
    void Add(std::string_view name, std::string_view value);
    // A key that cannot be opened writes nothing and reports nothing; a refused write throws
    // RegistryError and writes none of them.
    void Write();

private:
    const SettingsStorage& storage_;
    std::vector<RegistryValue> values_;
};

// Held by every save of stored settings, so saves run one at a time: each compares with the
// values stored, which the save before it may change, and none interleaves with another.
std::unique_lock<std::mutex> SerialiseSaves();

// Writes one value (REG_SZ; a secret one protected as REG_BINARY). A key that cannot be
// opened writes nothing and reports nothing; a refused write throws RegistryError.
void WriteSettingValue(const SettingsStorage& storage, std::string_view name, std::string_view value);

// The one reader of SOFTWARE\Corvane: a row's stored value in its text form, nothing when it is
// missing. A string type as stored up to its first NUL; for a protected row also the encrypted
// form, decrypted (the protector is needed then); for a REG_DWORD row the number in decimal.
// Any other type throws RegistryError "Invalid data type for '<name>'".
std::optional<std::string> ReadStoredSetting(const Hive& hive, const SettingRow& row,
                                             const DataProtector* protector = nullptr);
// A REG_DWORD row's number, nothing when it is missing; throws as ReadStoredSetting.
std::optional<std::uint32_t> ReadStoredNumber(const Hive& hive, const SettingRow& row);

// The stored value of the table's row for the registry value `name` ("" when missing), for
// settings read where they are used. Throws as ReadStoredSetting.
std::string ReadSettingText(const SettingsStorage& storage, std::string_view name);

StringList BuildSettingsList(const SettingsRecord& settings);  // the 22-line GetSettings reply
StringList BuildStatusList(SettingsRecord& settings);          // refreshes two fields, 4 lines
// The GetPublicIPv6 reply: "1" and the last IPv6 address seen, or the empty text while the
// IPv6 address is not watched.
StringList BuildPublicIPv6List(const SettingsRecord& settings);
// Applies a SaveSettings request (line 0 included); stops with an error at the first bad
// line, keeping what was applied before it.
void ApplySettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list);
// The same for SaveSettingsChecked, which also refuses (ConvertError with RefusalOf's text) a
// value that differs from the one held and breaks its row's rule. A value held already is taken
// as it is, so a client that sends back what it was given never fails on a value it left alone.
void ApplyCheckedSettingsList(SettingsRecord& settings, const SettingsStorage& storage, const StringList& list,
                              const SettingContext& context);

}  // namespace corvane
