#pragma once
// A change of the public address whose actions (alerts, history line) have not all run yet.
// It is kept in the hive from just before the new address is stored until its last action is
// done, so a crash, a kill or a power loss in between loses none of them: the next start finds
// it and runs the actions it lacks. An action cut short by the crash runs again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace corvane {

inline constexpr std::string_view kPendingChangeKey = "SOFTWARE\\Corvane\\Pending Change";

struct PendingChange {
    bool ipv4 = false;
    bool ipv6 = false;
    std::string publicIPAddress;
    std::string previousIPv4;
    std::string publicIPv6Address;
    std::string previousIPv6;
    // As the check saw them: the alerts that run after a restart carry these.
    std::string localIPAddress;
    std::string computerName;
    std::vector<std::string> done;  // the names of the actions that have run
    // Not kept: set by LoadPendingChange. The action in flight at the crash may have run.
    bool resumed = false;

    bool Done(std::string_view action) const;
};

// Each a single transaction of the hive. Save replaces what was kept; Load gives nothing when
// no change is pending; Clear is the change's end. Hive errors go to the caller.
void SavePendingChange(Hive& hive, const PendingChange& change);
std::optional<PendingChange> LoadPendingChange(const Hive& hive);
void ClearPendingChange(Hive& hive);

}  // namespace corvane
