/*
 * Sends the webhook alert for a changed address and rewrites the metrics file, both from settings
 * read at the time of the call. WebhookEnabled decides whether an alert goes out and
 * ReadWebhookConfig supplies its settings. The outcome is counted in the context's metrics, which
 * UpdateMetricsFile renders into the file.
 */
#include "service/push_alerts.h"

#include <ctime>

#include "core/settings_table.h"
#include "platform/event_log.h"
#include "service/dns_commands.h"

namespace corvane {

namespace {

constexpr std::string_view kEventSource = "CorvaneSvc";

void Warn(const std::string& text) { WriteEventLog(kEventSource, EventType::Warning, text); }

}  // namespace

WebhookConfig ReadWebhookConfig(const SettingsStorage& storage) {
    return WebhookConfigFrom([&](std::string_view name) { return ReadSettingText(storage, name); });
}

// An unset value, or one that cannot be read or converted, counts as off, so a bad setting sends
// nothing and raises nothing.
bool WebhookEnabled(const SettingsStorage& storage) {
    try {
        const std::string text = ReadSettingText(storage, webhook_setting::kEnabled);
        return !text.empty() && StrToBool(text);
    } catch (const std::exception&) {
        return false;
    }
}

void SendWebhookAlert(ServiceContext& context, const std::string& publicIPAddress,
                      const std::string& previousPublicIPAddress) {
    const SettingsStorage storage = context.Storage();
    if (!WebhookEnabled(storage)) return;
    WebhookResult result;
    try {
        const WebhookFacts facts{context.settings.Get(&TServiceSettings::ComputerName), publicIPAddress,
                                 context.settings.Get(&TServiceSettings::LocalIPAddress), previousPublicIPAddress,
                                 context.regional.FormatLogDateTime(LocalTimeNow())};
        WebhookLimits limits;
        // Passes on the service's stop signal, so that the sending can be told of a shutdown.
        limits.stop = context.stopping.get_token();
        result = SendWebhook(ReadWebhookConfig(storage), facts, limits);
    } catch (const std::exception& e) {
        // Joins the path of an ordinary failed sending: the text ends up in the warning below.
        result.failure = e.what();  // the settings could not be read
    }
    // Counts failures as well as successes; a webhook that is switched off returned earlier and
    // counts as neither.
    context.metrics.CountAlert(AlertChannel::Webhook, result.sent);
    if (result.sent) WriteEventLog(kEventSource, EventType::Information, "Webhook alert sent");
    else Warn("Webhook alert could not be sent: " + result.failure);
}

void UpdateMetricsFile(ServiceContext& context) {
    context.metrics.NoteCheck(std::time(nullptr));
    try {
        const std::string file = ReadSettingText(context.Storage(), kMetricsFileValue);
        if (file.empty()) return;
        const SettingsStorage storage = context.Storage();
        // Taken once, so the addresses and the IPv6 switch below come from the same copy.
        const TServiceSettings settings = context.settings.Snapshot();
        std::vector<WatchedAddress> addresses{
            {settings.PublicIPAddress, AddressFamilyOf(settings.PublicIPAddress),
             ChangeTimeFromText(ReadSettingText(storage, kPublicIPChangeTimeValue))}};
        // Without the watch the list holds the one public address, whose family is derived from
        // its text; the second entry is labelled "ipv6" outright.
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
