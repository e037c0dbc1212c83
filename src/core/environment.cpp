#include "core/environment.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/errors.h"
#include "core/setting_rules.h"
#include "core/settings_table.h"

namespace corvane::env {

namespace {

// A variable set to nothing counts as not set.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// A whole decimal number within [low, high], or nothing; a mistyped override falls back to
// the default rather than to a half-read number.
std::optional<unsigned long long> Number(const char* name, unsigned long long low,
                                         unsigned long long high) {
    auto text = Variable(name);
    // strtoull would accept leading blanks and a sign, and turn "-1" into a huge number, so the
    // first character must be a digit.
    if (!text || (*text)[0] < '0' || (*text)[0] > '9') return std::nullopt;
    // strtoull sets errno on overflow but does not clear it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text->c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

std::filesystem::path RegistryPath() {
    return Variable("CORVANE_REGISTRY").value_or("/var/lib/corvane/registry.db");
}

std::optional<std::filesystem::path> EventLogFile() {
    auto value = Variable("CORVANE_EVENT_LOG");
    if (!value) return std::nullopt;
    return std::filesystem::path(*value);
}

std::optional<std::filesystem::path> HistoryLogFile() {
    auto value = Variable("CORVANE_HISTORY_LOG");
    if (!value) return std::nullopt;
    return std::filesystem::path(*value);
}

std::string ServiceUser() { return Variable("CORVANE_SERVICE_USER").value_or("_corvane"); }

std::chrono::milliseconds CheckInterval() { return CheckIntervalOverride().value_or(kDefaultCheckInterval); }

std::optional<std::chrono::milliseconds> CheckIntervalOverride() {
    // The upper bound, 2147483647 ms, is a little under 25 days.
    auto value = Number("CORVANE_CHECK_INTERVAL_MS", 1, std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(*value));
}

std::uint16_t ControlPort() {
    // A mistyped port must not quietly become the real one: the service would serve, and the
    // desktop program ask, on a port the administrator did not choose.
    if (!Variable("CORVANE_CONTROL_PORT")) return 9522;
    const std::string text = *Variable("CORVANE_CONTROL_PORT");
    const auto port = ParsePort(text);
    if (!port) throw CorvaneError("CORVANE_CONTROL_PORT is \"" + text + "\"; it must be a port number from 1 to 65535");
    return *port;
}

std::optional<std::chrono::milliseconds> ControlTimeout() {
    auto value = Number("CORVANE_CONTROL_TIMEOUT_MS", 1, std::numeric_limits<std::int32_t>::max());
    if (!value) return std::nullopt;
    return std::chrono::milliseconds(*value);
}

std::filesystem::path SystemdDir() {
    return Variable("CORVANE_SYSTEMD_DIR").value_or("/etc/systemd/system");
}

std::optional<std::filesystem::path> CaBundle() {
    auto value = Variable("CORVANE_CA_BUNDLE");
    if (!value) return std::nullopt;
    return std::filesystem::path(*value);
}

std::vector<std::string> HttpConnectTo() {
    std::vector<std::string> entries;
    const auto value = Variable("CORVANE_HTTP_CONNECT_TO");
    if (!value) return entries;
    // For "a,,b" the pieces are "a" at 0, an empty one at 2, which is dropped, and "b" at 3; then
    // start is 5, past the size of 4, and the loop ends.
    for (std::size_t start = 0; start <= value->size();) {
        const auto end = std::min(value->find(',', start), value->size());
        if (end > start) entries.push_back(value->substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

std::chrono::milliseconds TrayWait() {
    // Unlike the check interval, 0 is accepted here; the upper bound is one hour and the default
    // 30 seconds.
    auto value = Number("CORVANE_TRAY_WAIT_MS", 0, 3600000);
    return std::chrono::milliseconds(value ? static_cast<long long>(*value) : 30000LL);
}

std::chrono::milliseconds ServiceWait() {
    auto value = Number("CORVANE_SERVICE_WAIT_MS", 0, 3600000);
    return std::chrono::milliseconds(value ? static_cast<long long>(*value) : 120000LL);
}

std::chrono::milliseconds StatusPollInterval() {
    // 0 is out of range and gives the default of one minute.
    auto value = Number("CORVANE_STATUS_POLL_MS", 1, std::numeric_limits<std::int32_t>::max());
    return std::chrono::milliseconds(value ? static_cast<long long>(*value) : 60000LL);
}

}  // namespace corvane::env
