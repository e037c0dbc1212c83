#pragma once
// The watch cycle: one check of the public address, and the actions on a change.
#include <functional>
#include <string>

#include "service/service_context.h"

namespace corvane {

class PublicIPLookup;

// What a check calls out to. The service wires the real routines (DefaultWatchCycleSteps);
// tests put fakes in their place.
struct WatchCycleSteps {
    std::function<std::string()> lookupComputerName;
    std::function<std::string()> lookupLocalIPAddress;
    std::function<std::string()> lookupPublicIPAddress;
    std::function<void(ServiceContext&)> sendEmailAlert;
    std::function<void(ServiceContext&)> sendSMSTextAlert;
    std::function<void(const std::string&)> appendLogEntry;
};

// The host lookups, the lookup page named in the hive, the alerts and the history log
// beside the program, formatted with context.regional.
WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup);

// One check. Errors from the registry write and the alerts are not handled here: they end
// the check and go to the caller.
void CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps);

// The change actions: email alert, SMS alert, then the log line "public,local".
void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps);

}  // namespace corvane
