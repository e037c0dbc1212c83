#include "service/watch_cycle.h"

#include <ctime>
#include <memory>

#include "platform/host_lookup.h"
#include "service/address_lookup.h"
#include "service/alerts.h"
#include "service/history_log.h"
#include "service/lookup_settings.h"
#include "service/public_ip_lookup.h"
#include "service/push_alerts.h"

namespace corvane {

WatchCycleSteps DefaultWatchCycleSteps(ServiceContext& context, PublicIPLookup& lookup) {
    // Each family keeps its own memory of what it has reported.
    auto ipv4 = std::make_shared<AddressLookup>(lookup, AddressFamily::IPv4);
    auto ipv6 = std::make_shared<AddressLookup>(lookup, AddressFamily::IPv6);
    WatchCycleSteps steps;
    steps.lookupComputerName = [] { return LookupComputerName(); };
    steps.lookupLocalIPAddress = [] { return LookupLocalIPAddress(); };
    steps.lookupPublicIPAddress = [&context, ipv4] {
        const LookupSettings settings = ReadLookupSettings(*context.hive);
        return ipv4->Lookup(settings.pages, settings.strict);
    };
    steps.watchPublicIPv6 = [&context] { return ReadLookupSettings(*context.hive).watchIPv6; };
    steps.lookupPublicIPv6Address = [&context, ipv6] {
        return ipv6->Lookup(ReadLookupSettings(*context.hive).ipv6Pages, true);
    };
    steps.sendEmailAlert = [](ServiceContext& c) {
        CountedAlert(c.metrics, AlertChannel::Email, [&c] { return SendEmailAlert(c); });
    };
    steps.sendSMSTextAlert = [](ServiceContext& c) {
        CountedAlert(c.metrics, AlertChannel::SMS, [&c] { return SendSMSTextAlert(c); });
    };
    steps.sendWebhookAlert = &SendWebhookAlert;
    steps.appendLogEntry = [&context](const std::string& data) { AppendLogEntry(data, context.regional); };
    return steps;
}

void CheckForIPChange(ServiceContext& context, const WatchCycleSteps& steps) {
    SettingsRecord& settings = context.settings;
    settings.Set(&TServiceSettings::ComputerName, steps.lookupComputerName());
    settings.Set(&TServiceSettings::LocalIPAddress, steps.lookupLocalIPAddress());
    const std::string reply = steps.lookupPublicIPAddress();
    const bool watchIPv6 = steps.watchPublicIPv6 && steps.watchPublicIPv6();
    settings.Set(&TServiceSettings::WatchPublicIPv6, watchIPv6);
    const std::string reply6 = watchIPv6 ? steps.lookupPublicIPv6Address() : std::string();
    if (reply.empty()) context.metrics.CountLookupFailure();
    if (watchIPv6 && reply6.empty()) context.metrics.CountLookupFailure();

    // An empty reply is no answer. Otherwise byte for byte: a different letter case or a
    // trailing line break is a change.
    AddressChanges changes;
    changes.previousIPv4 = settings.Get(&TServiceSettings::PublicIPAddress);
    changes.previousIPv6 = settings.Get(&TServiceSettings::PublicIPv6Address);
    changes.ipv4 = !reply.empty() && reply != changes.previousIPv4;
    changes.ipv6 = !reply6.empty() && reply6 != changes.previousIPv6;
    if (!changes.ipv4 && !changes.ipv6) return;

    if (changes.ipv4) WriteSettingValue(context.Storage(), "PublicIPAddress", reply);
    if (changes.ipv6) WriteSettingValue(context.Storage(), kPublicIPv6AddressValue, reply6);
    if (changes.ipv4) settings.Set(&TServiceSettings::PublicIPAddress, reply);
    if (changes.ipv6) settings.Set(&TServiceSettings::PublicIPv6Address, reply6);
    context.metrics.NoteChange(std::time(nullptr));
    HandleIPAddressChange(context, steps, changes);
}

void CheckAndUpdateMetrics(ServiceContext& context, const WatchCycleSteps& steps) {
    try {
        CheckForIPChange(context, steps);
    } catch (...) {
        UpdateMetricsFile(context);
        throw;
    }
    UpdateMetricsFile(context);
}

void HandleIPAddressChange(ServiceContext& context, const WatchCycleSteps& steps, AddressChanges changes) {
    const SettingsRecord& settings = context.settings;
    if (settings.Get(&TServiceSettings::EmailEnabled)) steps.sendEmailAlert(context);
    if (settings.Get(&TServiceSettings::SMSTextEnabled)) steps.sendSMSTextAlert(context);
    if (steps.sendWebhookAlert && changes.ipv4) {
        steps.sendWebhookAlert(context, settings.Get(&TServiceSettings::PublicIPAddress), changes.previousIPv4);
    }
    if (steps.sendWebhookAlert && changes.ipv6) {
        steps.sendWebhookAlert(context, settings.Get(&TServiceSettings::PublicIPv6Address), changes.previousIPv6);
    }
    const std::string local = "," + settings.Get(&TServiceSettings::LocalIPAddress);
    if (changes.ipv4) steps.appendLogEntry(settings.Get(&TServiceSettings::PublicIPAddress) + local);
    if (changes.ipv6) steps.appendLogEntry(settings.Get(&TServiceSettings::PublicIPv6Address) + local);
}

}  // namespace corvane
