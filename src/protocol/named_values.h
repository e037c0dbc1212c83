#pragma once
// The lists of the named-settings commands: line 0 holds the number of value lines, then one
// "Name=value" line per setting. A value's backslashes and line breaks are escaped ("\\",
// "\n", "\r"), so a value of several lines (extra web hook headers) travels whole.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings_table.h"
#include "core/text_rules.h"

namespace corvane {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The longest "Name=value" line, escapes counted as sent. One byte under what the framing lets
// a writer send, so that a line an older writer cut at the framing's limit is seen as too long
// rather than stored cut.
inline constexpr std::size_t kMaxNamedValueLine = 16382;

// The list for a reply. A line over kMaxNamedValueLine (a value set in the hive directly) is cut
// to it after a whole escape, so it still reads back.
StringList NamedValueList(const NamedValues& values);

// The list for a save request. Throws CorvaneError naming the first setting whose line would be
// longer than kMaxNamedValueLine: a value is sent whole or not at all.
StringList NamedValueRequest(const NamedValues& values);

// Reads the value lines (line 0 is skipped). Throws CorvaneError for a line without "=", with
// an escape that is not one of the three, or longer than kMaxNamedValueLine.
NamedValues ReadNamedValueList(const StringList& list);

// The row a "Name=value" line of a save stores. Throws ConvertError for a name not carried by
// name and for a boolean that is none; the saving side judges the rest by RefusalOf.
const SettingRow& NamedSettingToSave(std::string_view name, std::string_view value);

// The value of name in values, or nullptr.
const std::string* FindNamedValue(const NamedValues& values, std::string_view name);

}  // namespace corvane
