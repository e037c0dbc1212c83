#pragma once
// When the service checks, from SOFTWARE\Corvane: read at start and on every reload.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/settings_table.h"
#include "platform/registry.h"

namespace corvane {


struct CheckSettings {
    bool onNetworkChange = true;
    std::chrono::milliseconds interval = kDefaultCheckInterval;
    // With address sources set, the router's news counts as the network's (RouterPollSeconds:
    // how often a router that announces nothing is asked; 0 never).
    bool watchRouter = false;
    std::chrono::seconds routerPoll{60};
};

// CheckOnNetworkChange (0 switches it off) and CheckIntervalMinutes (within its row's range), with
// CORVANE_CHECK_INTERVAL_MS winning over the latter. A value of another type or out of range
// counts as unset and leaves a warning in the event log, so a typo never stops the watch.
CheckSettings ReadCheckSettings(const Hive& hive);

}  // namespace corvane
