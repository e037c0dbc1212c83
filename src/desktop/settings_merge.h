#pragma once
// What the window does with settings the service changed while it showed them (corvanectl, a
// second window, another user): a value the user did not edit shows the service's new one; an
// edit over a changed value is the user's to decide, never overwritten without a word.
#include <string>
#include <vector>

#include "desktop/setting_bindings.h"

namespace corvane {

struct ServiceChanges {
    SettingValues takeFromService;        // not edited here: shown as the service has it now
    std::vector<std::string> conflicts;   // edited here over a change of the service (row names)
};

// `base` is what the window last read, `shown` what it shows now, `service` what the service
// holds now; only the rows a save sends (the 18 values and those carried by name) are compared.
ServiceChanges ChangesSinceRead(const SettingValues& base, const SettingValues& shown, const SettingValues& service);

// The rows by the labels a user knows them by, joined: "SMTP Server, SMSTextPhoneNumber".
std::string FieldNames(const std::vector<std::string>& rows);

}  // namespace corvane
