#pragma once
// Figures for fleet monitoring: what the service counts while it runs, and the Prometheus text
// file (node_exporter's textfile collector) written after every check when MetricsFile is set.
#include <array>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class AlertChannel { Email, SMS, Webhook };

// Counters since the service started; the check thread writes, anyone may read.
class FleetMetrics {
public:
    struct Figures {
        std::optional<std::time_t> lastCheck;
        std::optional<std::time_t> lastChange;
        unsigned long long lookupFailures = 0;
        std::array<std::array<unsigned long long, 2>, 3> alerts{};  // [channel][failed, sent]
    };

    void NoteCheck(std::time_t when);
    void NoteChange(std::time_t when);
    void CountLookupFailure();
    void CountAlert(AlertChannel channel, bool sent);
    Figures Read() const;

private:
    mutable std::mutex mutex_;
    Figures figures_;
};

// Runs one alert and counts it: sent when it returns true, failed when it returns false or
// throws (the error goes on).
template <class Send>
void CountedAlert(FleetMetrics& metrics, AlertChannel channel, Send&& send) {
    bool sent = false;
    try {
        sent = send();
    } catch (...) {
        metrics.CountAlert(channel, false);
        throw;
    }
    metrics.CountAlert(channel, sent);
}

struct WatchedAddress {
    std::string address;
    std::string family;  // "ipv4" or "ipv6"
};

// "ipv6" for a text with a colon, else "ipv4".
std::string AddressFamilyOf(std::string_view address);

// The text exposition format, HELP and TYPE before every family, label values escaped.
std::string MetricsText(const FleetMetrics::Figures& figures, const std::vector<WatchedAddress>& addresses);

// The file must be an absolute path ending in ".prom" (the only files the collector reads), so
// the setting can never make the service replace some other file. Returns the reason when not.
std::optional<std::string> MetricsFileProblem(const std::filesystem::path& file);

// Writes the text to a temporary file beside it (mode 0644) and renames it over the file, so a
// reader sees the old or the new contents, never a part. Throws std::runtime_error.
void WriteMetricsFile(const std::filesystem::path& file, const std::string& text);

}  // namespace corvane
