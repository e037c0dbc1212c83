#pragma once
// The monitor's ping after every check (HealthCheckURL) and the control commands that set and
// test it. The URL never leaves the service whole.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "core/text_rules.h"
#include "service/service_context.h"

namespace corvane {

// Pings HealthCheckURL after a check: good when it found an address, else with the reasons of
// the failed lookup. Never raises. A failed ping is counted (one that the service's stop cut
// short is none), and warned about at most once an hour while pings keep failing.
class HealthPinger {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::hours kWarnEvery{1};

    explicit HealthPinger(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}
    void Ping(ServiceContext& context, bool good, const std::string& reasons);

private:
    Clock clock_;
    std::mutex mutex_;
    bool warned_ = false;
    std::chrono::steady_clock::time_point lastWarning_{};
};

// Throws std::runtime_error with the reason a URL is refused; "" clears it.
void SetHealthCheckURL(const SettingsStorage& storage, const std::string& url);
// "OK" or the failure, then what happened.
StringList TestHealthCheckReply(ServiceContext& context);

}  // namespace corvane
