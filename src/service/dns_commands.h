#pragma once
// The service's side of the DNS names kept pointing at the address: the updater run after every
// check, the GetDnsEntries and SaveDnsEntry commands, and the lines of the metrics file.
#include <cstddef>

#include "core/text_rules.h"
#include "service/fleet_metrics.h"
#include "service/service_context.h"

namespace corvane {

// The most DNS entries the service keeps: each is asked after every check.
inline constexpr std::size_t kMaxDnsEntries = 100;

// Makes context.dns over the context's hive and protector; its events go to the event log.
void StartDnsUpdater(ServiceContext& context);

// After a check: the addresses it found (an empty one is a lookup that failed). Never throws.
void UpdateDnsEntries(ServiceContext& context, const std::string& ipv4, const std::string& ipv6, bool watchIPv6);

// The GetDnsEntries reply (line 0 included).
StringList BuildDnsEntryList(ServiceContext& context);
// Applies a SaveDnsEntry request (line 0 included). Throws CorvaneError with the reason. A new
// entry needs a free place (kMaxDnsEntries) and a name of ASCII letters, digits, '.', '-' and
// '_', starting with a letter or a digit, at most 64 long.
void ApplyDnsEntryRequest(ServiceContext& context, const StringList& list);

// The DNS figures for the metrics file; empty without entries.
DnsMetrics ReadDnsMetrics(const ServiceContext& context);

}  // namespace corvane
