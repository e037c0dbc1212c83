#pragma once
// Settings as an administrator names, types and reads them: names from the settings table in
// any letter case, booleans as on/off, carriers by position or name, secrets never shown.
#include <string>
#include <string_view>
#include <vector>

#include "alerts/cellular_provider.h"
#include "core/settings_table.h"

namespace corvanectl {

// The setting that `set` changes, named in any letter case: one of the saved list, or one
// carried by name. A Failure for a name that is no setting, or one that the service fills in
// itself or reads from the hive only.
const corvane::SettingRow& SettableSetting(std::string_view name);

// Whether name names a setting at all (for telling a value from the next name).
bool IsSettingName(std::string_view name);

// Secrets that span lines (several header lines) are read up to an empty line.
bool SpansLines(const corvane::SettingRow& row);

// A setting's text (a boolean in any form the boolean rule reads) as `show` prints it: on/off,
// "(set)"/"(not set)" for a secret, a carrier's position with its name.
std::string ShownValue(const corvane::SettingRow& row, const std::string& text,
                       const std::vector<corvane::TCellularProvider>& providers);

// A typed value in the form the save carries, or a Failure (kBadValue) that says what fits
// (and never repeats a secret).
std::string ListText(const corvane::SettingRow& row, const std::string& value,
                     const std::vector<corvane::TCellularProvider>& providers);

// "on" or "off" for a boolean.
std::string OnOff(bool value);

}  // namespace corvanectl
