#include "service/watch_cycle.h"

#include "platform/host_lookup.h"
#include "service/alerts.h"
#include "service/history_log.h"
#include "service/public_ip_lookup.h"

namespace corvane {

WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup) {
    WatchCycleSteps steps;
    steps.lookupComputerName = [] { return LookupComputerName(); };
    steps.lookupLocalIPAddress = [] { return LookupLocalIPAddress(); };
    steps.lookupPublicIPAddress = [&context, &lookup] {
        return lookup.LookupPublicIPAddress(PublicIPLookupURL(*context.hive));
    };
    steps.sendEmailAlert = [](ServiceContext& c) { SendEmailAlert(c); };
    steps.sendSMSTextAlert = [](ServiceContext& c) { SendSMSTextAlert(c); };
    steps.appendLogEntry = [&context](const std::string& data) { AppendLogEntry(data, context.regional); };
    return steps;
}

void CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps) {
    SettingsRecord& settings = context.settings;
    settings.Set(&TServiceSettings::ComputerName, steps.lookupComputerName());
    settings.Set(&TServiceSettings::LocalIPAddress, steps.lookupLocalIPAddress());
    const std::string reply = steps.lookupPublicIPAddress();
    if (reply.empty()) return;
    // Byte for byte: a different letter case or a trailing line break is a change.
    if (reply == settings.Get(&TServiceSettings::PublicIPAddress)) return;
    settings.Set(&TServiceSettings::PublicIPAddress, reply);
    WriteSettingValue(context.Storage(), "PublicIPAddress", reply);
    HandleIPAddressChange(context, steps);
}

void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps) {
    if (context.settings.Get(&TServiceSettings::EmailEnabled)) steps.sendEmailAlert(context);
    if (context.settings.Get(&TServiceSettings::SMSTextEnabled)) steps.sendSMSTextAlert(context);
    steps.appendLogEntry(context.settings.Get(&TServiceSettings::PublicIPAddress) + "," +
                         context.settings.Get(&TServiceSettings::LocalIPAddress));
}

}  // namespace corvane
