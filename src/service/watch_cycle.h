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
    std::function<bool()> watchPublicIPv6;  // unset: the IPv6 address is not watched
    std::function<std::string()> lookupPublicIPv6Address;
    std::function<void(ServiceContext&)> sendEmailAlert;
    std::function<void(ServiceContext&)> sendSMSTextAlert;
    // Optional: the web hook of a change (the new and the previous address); never raises.
    std::function<void(ServiceContext&, const std::string&, const std::string&)> sendWebhookAlert;
    std::function<void(const std::string&)> appendLogEntry;
};

// Which of the watched addresses a check found changed, and what each replaced.
struct AddressChanges {
    bool ipv4 = true;
    bool ipv6 = false;
    std::string previousIPv4;
    std::string previousIPv6;
};

// The host lookups, the lookup pages named in the hive (read at every check), the alerts
// (counted in context.metrics), the web hook and the history log beside the program,
// formatted with context.regional.
WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup);

// One check. Errors from the registry write and the alerts are not handled here: they end
// the check and go to the caller. A new address reaches the record only after the registry
// has taken it, so a refused write leaves the change to be seen again by the next check.
// The IPv4 and IPv6 lookups are independent: either one failing hides no change of the other.
// A lookup without answer and a change are noted in context.metrics.
void CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps);

// A check, then the metrics file, also when the check ended with an error (which goes on).
void CheckAndUpdateMetrics(ServiceContext& context, const WatchCycleSteps& steps);

// The change actions: email alert, SMS alert, a web hook for each changed address, then a log
// line "public,local" for each changed address, IPv4 first.
void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps, AddressChanges changes = {});

}  // namespace corvane
