#pragma once
// corvane-reg's export and import: the hive as a REGEDIT4 text, and such a text checked against
// the settings table's rules before any of it is written.
#include <string_view>
#include <vector>

#include "platform/data_protection.h"
#include "platform/reg_file.h"
#include "platform/registry.h"

namespace corvane {

// The key and its subkeys, in the hive's order. Secrets (the protected settings and the DNS
// entries' keys, tokens and passwords) are left out with a comment saying so, unless opener is
// given: then they are written in the clear, as an import takes them.
std::vector<RegFileKey> ExportKeys(const Hive& hive, std::string_view key, const DataProtector* opener);

// The writes an import makes: every value checked (a setting of SOFTWARE\Corvane must be one
// the table knows, of its stored type, and pass its rule; keys outside SOFTWARE\Corvane and
// "Control Panel\International" are refused), secrets given in the clear protected. Throws
// CorvaneError naming every refused value; nothing is to be written then.
std::vector<Hive::KeyWrite> CheckedImport(const std::vector<RegFileKey>& keys, const Hive& hive, DataProtector& protector);

}  // namespace corvane
