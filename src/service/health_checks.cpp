#include "service/health_checks.h"

#include <stdexcept>

#include "alerts/health_ping.h"
#include "core/settings_table.h"
#include "push/notify_url.h"
#include "service/exchange_replies.h"

namespace corvane {

void HealthPinger::Ping(ServiceContext& context, bool good, const std::string& reasons) {
    std::string url;
    try {
        url = ReadSettingText(context.Storage(), kHealthCheckURLValue);
    } catch (const std::exception& e) {
        url.clear();
        WarnInEventLog(std::string("The health check address could not be read: ") + e.what());
    }
    if (TrimBlanks(url).empty()) return;
    const HttpResult result = SendHealthPing(TrimBlanks(url), good, reasons, ServiceHttpLimits(context));
    std::lock_guard lock(mutex_);
    if (result.sent) {
        warned_ = false;
        return;
    }
    // Cut short by the service's stop: no failure of the monitor.
    if (context.stopping.stop_requested()) return;
    context.metrics.CountHealthCheckFailure();
    const auto now = clock_();
    if (warned_ && now - lastWarning_ < kWarnEvery) return;
    warned_ = true;
    lastWarning_ = now;
    WarnInEventLog("Health check ping failed: " + result.failure);
}

void SetHealthCheckURL(const SettingsStorage& storage, const std::string& url) {
    const std::string value(TrimBlanks(url));
    if (!value.empty()) {
        try {
            CheckHealthCheckURL(value);
        } catch (const NotifyURLError& e) {
            throw std::runtime_error(std::string("The health check address is refused: ") + e.what() + ".");
        }
    }
    WriteSettingValue(storage, kHealthCheckURLValue, value);
}

StringList TestHealthCheckReply(ServiceContext& context) {
    const std::string url(TrimBlanks(ReadSettingText(context.Storage(), kHealthCheckURLValue)));
    if (url.empty()) return TestReply("No health check address is set.", "");
    const HttpResult result = SendHealthPing(url, true, "", ServiceHttpLimits(context));
    return TestReply(result.failure, result.log);
}

}  // namespace corvane
