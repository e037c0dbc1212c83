/*
 * Records that a check has ended and then rewrites the configured metrics file. The hive supplies
 * the file name and the change times, a settings snapshot the addresses, and the context the
 * counters; together they become one text. An exception between reading the file name and
 * finishing the write becomes a warning in the event log.
 */
#include "service/metrics_file.h"

#include <ctime>

#include "core/service_name.h"
#include "core/settings_table.h"
#include "platform/event_log.h"
#include "service/dns_commands.h"

namespace corvane {

namespace {

void Warn(const std::string& text) { WriteEventLog(kServiceName, EventType::Warning, text); }

}  // namespace

void UpdateMetricsFile(ServiceContext& context) {
    // Stands before the empty-name return, so checks are noted even while no file is configured.
    context.metrics.NoteCheck(std::time(nullptr));
    try {
        const std::string file = ReadSettingText(context.Storage(), kMetricsFileValue);
        if (file.empty()) return;
        const SettingsStorage storage = context.Storage();
        const TServiceSettings settings = context.settings.Snapshot();
        std::vector<WatchedAddress> addresses{
            {settings.PublicIPAddress, AddressFamilyOf(settings.PublicIPAddress),
             ChangeTimeFromText(ReadSettingText(storage, kPublicIPChangeTimeValue))}};
        if (settings.WatchPublicIPv6) {
            addresses.push_back({settings.PublicIPv6Address, "ipv6",
                                 ChangeTimeFromText(ReadSettingText(storage, kPublicIPv6ChangeTimeValue))});
        }
        // Recorded first: a purge then finds the file also when the write fails half-way.
        RecordMetricsFile(context.hive->Path().parent_path() / kMetricsFileRecord, file);
        WriteMetricsFile(file, MetricsText(context.metrics.Read(), addresses, ReadDnsMetrics(context)));
    } catch (const std::exception& e) {
        Warn(std::string("Metrics file could not be written: ") + e.what());
    }
}

}  // namespace corvane
