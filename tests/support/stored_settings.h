#pragma once
// Settings written into a hive as the service keeps them (secrets sealed with the hive's
// machine key), for a service the test starts on that hive afterwards.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/settings_store.h"

namespace corvane::test {

using SettingList = std::vector<std::pair<std::string, std::string>>;

inline void StoreSettings(const std::filesystem::path& hiveFile, const SettingList& settings) {
    Hive hive(hiveFile);
    DataProtector protector(MachineKeyPathFor(hiveFile));
    for (const auto& [name, value] : settings) WriteSettingValue(SettingsStorage{hive, protector}, name, value);
}

}  // namespace corvane::test
