#pragma once
// Figures for fleet monitoring: what the service counts while it runs, and the Prometheus text
// file (node_exporter's textfile collector) written after every check when MetricsFile is set.
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Counters since the service started; the check thread writes, anyone may read.
class FleetMetrics {
public:
    struct Figures {
        std::optional<std::time_t> lastCheck;
        // The timer's interval in force (the setting, or the environment's override), so that
        // a rule can tell a machine that missed its checks from one that checks seldom.
        std::optional<std::chrono::milliseconds> checkInterval;
        unsigned long long lookupFailures = 0;
        unsigned long long healthCheckFailures = 0;
        // [failed, sent] by channel label ("email", "sms", "webhook", and a push target under its
        // kind: "ntfy", ...), in the order first shown or counted.
        std::vector<std::pair<std::string, std::array<unsigned long long, 2>>> alerts;
        // The reachability verdict of the last check that judged one ("nat", "cgnat", ...); empty
        // while the address sources are not in use.
        std::string reachability;
    };

    void NoteCheck(std::time_t when);
    void NoteCheckInterval(std::chrono::milliseconds interval);
    void CountLookupFailure();
    // A label shown with its counts at zero until it counts: the service shows its channels'.
    void ShowAlertLabel(std::string_view label);
    void CountAlert(std::string_view label, bool sent);
    void CountHealthCheckFailure();
    void NoteReachability(std::string kind);
    Figures Read() const;

private:
    std::array<unsigned long long, 2>& AlertCounts(std::string_view label);  // under the lock

    mutable std::mutex mutex_;
    Figures figures_;
};

struct WatchedAddress {
    std::string address;
    std::string family;  // "ipv4" or "ipv6"
    std::optional<std::time_t> changed{};  // the last change, as stored in the hive
};

// The stored change time's text as a time; nothing for an empty or malformed text.
std::optional<std::time_t> ChangeTimeFromText(std::string_view text);

// "ipv6" for a text with a colon, else "ipv4".
std::string AddressFamilyOf(std::string_view address);

// The text exposition format, HELP and TYPE before every family, label values escaped.
// The DNS entries' figures: updates by (entry, result), and the records as last set.
struct DnsMetrics {
    std::map<std::pair<std::string, std::string>, unsigned long long> updates;
    struct Record {
        std::string entry, hostname, type, address;
    };
    std::vector<Record> records;
};

std::string MetricsText(const FleetMetrics::Figures& figures, const std::vector<WatchedAddress>& addresses,
                        const DnsMetrics& dns = {});

// The file must be an absolute path ending in ".prom" (the only files the collector reads), so
// the setting can never make the service replace some other file. Returns the reason when not.
std::optional<std::string> MetricsFileProblem(const std::filesystem::path& file);

// Writes the metrics file's path into record (the service's own folder) unless it holds it
// already, so that a purge of the package can remove the file the service wrote last. Only a
// file that MetricsFileProblem accepts is recorded. Throws std::runtime_error.
inline constexpr const char* kMetricsFileRecord = "metrics-file";  // beside the hive
void RecordMetricsFile(const std::filesystem::path& record, const std::filesystem::path& file);

// Writes the text to a temporary file beside it (mode 0644) and renames it over the file, so a
// reader sees the old or the new contents, never a part. Throws std::runtime_error.
void WriteMetricsFile(const std::filesystem::path& file, const std::string& text);

}  // namespace corvane
