#pragma once
// The named-settings command pair: the settings of the table carried by name (the web hook's),
// read and saved as "Name=value" lines (protocol/named_values.h). They live in SOFTWARE\Corvane
// only and are read where they are used.
#include "core/text_rules.h"
#include "service/settings_store.h"

namespace corvane {

// The GetNamedSettings reply: every setting carried by name as stored, one that is empty at
// the default the table gives it.
StringList BuildNamedSettingsList(const SettingsStorage& storage);

// Applies a SaveNamedSettings request in order, and throws at the first line it refuses (a
// name that is not carried by name, a value that differs from the stored one and breaks its
// row's rule, a refused write); the lines before it stay saved. A list with a line that is not Name=value stores nothing.
void ApplyNamedSettingsList(const SettingsStorage& storage, const StringList& list);

}  // namespace corvane
