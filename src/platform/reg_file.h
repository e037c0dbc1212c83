#pragma once
// Keys and values as a REGEDIT4 text: what an administrator diffs, keeps in /etc and restores.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Corvane]
//   "EmailAddress"="me@example.com"
//   "CheckIntervalMinutes"=dword:0000001e
//   "Blob"=hex:01,02,ff
//
// Strings escape "\" and a double quote with "\"; a string holding a control character, and
// every type without a form of its own, is written as hex(N): its raw bytes, N the type's
// number. Lines end with LF (CR LF is read too); ";" starts a comment line; a long hex value
// goes on over lines ending in "\".
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane {

struct RegFileKey {
    std::string path;  // as the hive names it, without HKEY_LOCAL_MACHINE
    std::vector<RegistryValue> values;
    std::vector<std::string> comments;  // written after the values, each as "; TEXT"
};

std::string WriteRegFile(const std::vector<RegFileKey>& keys);

// Throws CorvaneError "line N: ..." for anything it cannot take: another header, a key outside
// HKEY_LOCAL_MACHINE, a deletion ("[-KEY]", "NAME"=-), a value before any key, bad hex or
// quoting. Comments are not kept.
std::vector<RegFileKey> ParseRegFile(std::string_view text);

}  // namespace corvane
