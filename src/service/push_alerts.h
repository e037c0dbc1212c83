#pragma once
// The service's side of push alerts and fleet metrics: the web hook of a change, and the
// metrics file brought up to date after every check. Their settings are read from
// SOFTWARE\Corvane where they are used, so a save takes effect at the next change or check.
#include <string>

#include "alerts/webhook.h"
#include "service/service_context.h"

namespace corvane {

// The Webhook* values; empty values for those that are missing.
WebhookConfig ReadWebhookConfig(const SettingsStorage& storage);
bool WebhookEnabled(const SettingsStorage& storage);  // false when missing or not a boolean

// Sends the web hook of a change of publicIPAddress when WebhookEnabled is on. Never raises: a
// failure is one warning in the event log ("Webhook alert could not be sent: ..."), without the
// URL's query or any header value, and the change's other actions go on. Counted in
// context.metrics.
void SendWebhookAlert(ServiceContext& context, const std::string& publicIPAddress,
                      const std::string& previousPublicIPAddress);

// Notes the end of a check and rewrites the file named by MetricsFile (nothing when it is
// empty). Never raises: a file that cannot be written is one warning in the event log.
void UpdateMetricsFile(ServiceContext& context);

}  // namespace corvane
