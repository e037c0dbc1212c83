#pragma once
// The service's own entries at start and stop: what an administrator reading the journal needs
// to know about the run (which version, where it asks, how often).
#include <string>

#include "service/check_settings.h"
#include "service/lookup_settings.h"

namespace corvane {

// "CorvaneService VERSION started: lookup pages P1 P2; IPv6 pages Q1; checks every 30 minutes;
// network checks on". Pages as scheme and host only.
std::string StartedEntry(const LookupSettings& lookup, const CheckSettings& checks);
std::string StoppedEntry();  // "CorvaneService VERSION stopped"

}  // namespace corvane
