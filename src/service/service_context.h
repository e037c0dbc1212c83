#pragma once
// Process-wide state of the service, handed to every routine that needs it.
#include <functional>
#include <future>
#include <memory>
#include <stop_token>

#include "core/regional_settings.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "service/alert_results.h"
#include "service/beside_jobs.h"
#include "service/check_runner.h"
#include "service/fleet_metrics.h"
#include "service/provider_table.h"
#include "service/settings_store.h"

namespace corvane::dns {
class Updater;
}
namespace corvane {

struct ServiceContext {
    std::unique_ptr<Hive> hive;
    std::unique_ptr<DataProtector> protector;
    SettingsRecord settings;
    ProviderTable providers;
    RegionalSettings regional;
    // Requested when the service is told to stop: a send in flight is abandoned.
    std::stop_source stopping;
    FleetMetrics metrics;
    // Each alert channel's last send, for GetAlertResults.
    AlertResults alertResults;
    // Keeps the DNS entries pointing at the address; made at the start of the service.
    std::shared_ptr<dns::Updater> dns;
    // Every check runs through it; the module sets the check.
    CheckRunner checks;
    // A reload as SIGHUP's, queued by the module; the future is ready once the re-read settings
    // are in force (broken when the service stops first). Unset before the module runs.
    std::function<std::future<void>()> requestReload;
    // The actions that run beside the checks. Last: its threads use everything above, and it
    // joins them before that goes.
    BesideJobs beside;

    SettingsStorage Storage() { return SettingsStorage{*hive, *protector}; }
};

}  // namespace corvane
