#pragma once
// The regional date and time settings the service writes with, read once at start.
#include "core/regional_settings.h"
#include "platform/registry.h"

namespace corvane {

// The values of Control Panel\International in the hive when the key holds any, each missing
// one taken from the process locale; else the process locale; else English (United States).
// An unreadable hive counts as a missing key.
RegionalSettings LoadRegionalSettings(const Hive& hive);

}  // namespace corvane
