#pragma once
// The lists of the named-settings commands: line 0 holds the number of value lines, then one
// "Name=value" line per setting. A value's backslashes and line breaks are escaped ("\\",
// "\n", "\r"), so a value of several lines (extra web hook headers) travels whole.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text_rules.h"

namespace corvane {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

StringList NamedValueList(const NamedValues& values);

// Reads the value lines (line 0 is skipped). Throws CorvaneError for a line without "=" or
// with an escape that is not one of the three.
NamedValues ReadNamedValueList(const StringList& list);

// The value of name in values, or nullptr.
const std::string* FindNamedValue(const NamedValues& values, std::string_view name);

}  // namespace corvane
