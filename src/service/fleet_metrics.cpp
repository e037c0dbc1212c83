#include "service/fleet_metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/file_descriptor.h"
#include "core/utf8.h"

namespace corvane {

namespace {

// The positions match the counters in CountAlert: 0 for failed, 1 for sent.
constexpr std::array<std::string_view, 2> kResultLabels{"failed", "sent"};

// Label values: backslash, double quote and line feed escaped; bad UTF-8 would make the whole
// file unreadable for the collector.
std::string LabelValue(std::string_view text) {
    // Going byte by byte is enough, since these three ASCII characters never occur inside a
    // multi-byte UTF-8 sequence. For example, a"b becomes a\"b.
    std::string out;
    for (const char c : WithValidUtf8(text)) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// Name and help are appended unescaped, so they must be plain text without line feeds.
void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// Whole seconds as an integer, else with the milliseconds and no trailing zeros.
std::string SecondsText(std::chrono::milliseconds interval) {
    const long long ms = interval.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return text + "." + fraction;
}

// The error number is passed in because clean-up between the failing call and this one can
// overwrite errno.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file, int error) {
    throw std::runtime_error(what + " " + file.string() + ": " + std::strerror(error));
}

}  // namespace

void FleetMetrics::NoteCheck(std::time_t when) {
    std::lock_guard lock(mutex_);
    figures_.lastCheck = when;
}

void FleetMetrics::NoteCheckInterval(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    figures_.checkInterval = interval;
}

void FleetMetrics::CountLookupFailure() {
    std::lock_guard lock(mutex_);
    ++figures_.lookupFailures;
}

std::array<unsigned long long, 2>& FleetMetrics::AlertCounts(std::string_view label) {
    auto found = std::find_if(figures_.alerts.begin(), figures_.alerts.end(),
                              [&](const auto& entry) { return entry.first == label; });
    if (found == figures_.alerts.end()) found = figures_.alerts.insert(found, {std::string(label), {}});
    return found->second;
}

void FleetMetrics::ShowAlertLabel(std::string_view label) {
    std::lock_guard lock(mutex_);
    AlertCounts(label);
}

void FleetMetrics::CountAlert(std::string_view label, bool sent) {
    std::lock_guard lock(mutex_);
    ++AlertCounts(label)[sent ? 1 : 0];
}

void FleetMetrics::NoteReachability(std::string kind) {
    std::lock_guard lock(mutex_);
    figures_.reachability = std::move(kind);
}

void FleetMetrics::CountHealthCheckFailure() {
    std::lock_guard lock(mutex_);
    ++figures_.healthCheckFailures;
}

FleetMetrics::Figures FleetMetrics::Read() const {
    std::lock_guard lock(mutex_);
    return figures_;
}

// A colon decides: IPv6 text has one, dotted IPv4 has none. Nothing is validated, so an empty
// string counts as ipv4.
std::string AddressFamilyOf(std::string_view address) {
    return address.find(':') != std::string_view::npos ? "ipv6" : "ipv4";
}

std::string MetricsText(const FleetMetrics::Figures& figures, const std::vector<WatchedAddress>& addresses,
                        const DnsMetrics& dns) {
    std::string out;
    Family(out, "corvane_public_ip_info", "gauge", "The public IP address last detected, as a label.");
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        bool repeated = false;  // the same labels twice would make the file unreadable
        for (std::size_t j = 0; j < i; ++j) {
            repeated |= addresses[j].address == addresses[i].address && addresses[j].family == addresses[i].family;
        }
        if (addresses[i].address.empty() || repeated) continue;
        out += "corvane_public_ip_info{address=\"" + LabelValue(addresses[i].address) + "\",family=\"" +
               LabelValue(addresses[i].family) + "\"} 1\n";
    }
    Family(out, "corvane_last_check_timestamp_seconds", "gauge", "When the last check ended, in Unix time.");
    if (figures.lastCheck) out += "corvane_last_check_timestamp_seconds " + std::to_string(*figures.lastCheck) + "\n";
    Family(out, "corvane_check_interval_seconds", "gauge", "The time between two checks of the timer, in seconds.");
    if (figures.checkInterval) out += "corvane_check_interval_seconds " + SecondsText(*figures.checkInterval) + "\n";
    Family(out, "corvane_last_change_timestamp_seconds", "gauge",
           "When the service last saw the public IP address of the family change, in Unix time.");
    std::string families;  // one series per family
    for (const WatchedAddress& watched : addresses) {
        if (!watched.changed || families.find(watched.family + ";") != std::string::npos) continue;
        families += watched.family + ";";
        out += "corvane_last_change_timestamp_seconds{family=\"" + LabelValue(watched.family) + "\"} " +
               std::to_string(*watched.changed) + "\n";
    }
    Family(out, "corvane_lookup_failures_total", "counter", "Checks whose address lookup gave no answer.");
    out += "corvane_lookup_failures_total " + std::to_string(figures.lookupFailures) + "\n";
    Family(out, "corvane_alerts_total", "counter", "Alerts by channel and result.");
    for (const auto& [label, counts] : figures.alerts) {
        for (std::size_t result = kResultLabels.size(); result-- > 0;) {
            out.append("corvane_alerts_total{channel=\"")
                .append(LabelValue(label))
                .append("\",result=\"")
                .append(kResultLabels[result])
                .append("\"} ")
                .append(std::to_string(counts[result]))
                .append("\n");
        }
    }
    Family(out, "corvane_healthcheck_failures_total", "counter", "Health check pings that failed.");
    out += "corvane_healthcheck_failures_total " + std::to_string(figures.healthCheckFailures) + "\n";
    // Only once a verdict is judged (address sources in use): without them the file stays as it was.
    if (!figures.reachability.empty()) {
        Family(out, "corvane_reachability_info", "gauge", "Whether home can be reached from outside, as a label.");
        out += "corvane_reachability_info{kind=\"" + LabelValue(figures.reachability) + "\"} 1\n";
    }
    // Only with DNS entries: without them the file stays as it was.
    if (!dns.updates.empty()) {
        Family(out, "corvane_dns_updates_total", "counter", "DNS record updates by entry and result.");
        for (const auto& [key, count] : dns.updates) {
            out += "corvane_dns_updates_total{entry=\"" + LabelValue(key.first) + "\",result=\"" +
                   LabelValue(key.second) + "\"} " + std::to_string(count) + "\n";
        }
    }
    if (!dns.records.empty()) {
        Family(out, "corvane_dns_record_info", "gauge", "The address each DNS entry last set, as labels.");
        for (const auto& r : dns.records) {
            out += "corvane_dns_record_info{entry=\"" + LabelValue(r.entry) + "\",hostname=\"" + LabelValue(r.hostname) +
                   "\",type=\"" + LabelValue(r.type) + "\",address=\"" + LabelValue(r.address) + "\"} 1\n";
        }
    }
    return out;
}

std::optional<std::time_t> ChangeTimeFromText(std::string_view text) {
    // Eighteen nines stay below the signed 64-bit maximum of about 9.2e18, so the sum below cannot
    // overflow a 64-bit time_t. Signs and spaces are refused as non-digits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::time_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::string> MetricsFileProblem(const std::filesystem::path& file) {
    // /var/a.prom passes; a.prom, /var/a.txt and /var/.prom do not.
    if (!file.is_absolute() || file.extension() != ".prom" || file.filename() == ".prom") {
        return "the metrics file must be an absolute path ending in \".prom\": " + file.string();
    }
    return std::nullopt;
}

void RecordMetricsFile(const std::filesystem::path& record, const std::filesystem::path& file) {
    if (auto problem = MetricsFileProblem(file)) throw std::runtime_error(*problem);
    const std::string line = file.string() + "\n";
    // A record that cannot be opened, a missing one included, is no error here: it is simply
    // written anew.
    UniqueFd current(::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (current.Valid()) {
        // One byte more than the line, so a longer record that merely begins with the same text
        // gives a different count and is rewritten.
        std::string held(line.size() + 1, '\0');
        const ssize_t n = ::read(current.Get(), held.data(), held.size());
        if (n == static_cast<ssize_t>(line.size()) && held.compare(0, line.size(), line) == 0) return;
    }
    const std::filesystem::path temp = record.string() + ".new";
    // The name is fixed, so O_TRUNC clears what an interrupted run may have left.
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.Valid()) Fail("Cannot record the metrics file in", record, errno);
    if (const int error = WriteAll(out.Get(), line); error != 0) Fail("Cannot record the metrics file in", record, error);
    if (::rename(temp.c_str(), record.c_str()) != 0) Fail("Cannot record the metrics file in", record, errno);
}

void WriteMetricsFile(const std::filesystem::path& file, const std::string& text) {
    if (auto problem = MetricsFileProblem(file)) throw std::runtime_error(*problem);
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) Fail("Cannot create a temporary file beside", file, errno);
    const auto discard = [&](const char* what) {
        const int error = errno;
        fd.Reset();
        ::unlink(temp.c_str());
        Fail(what, file, error);
    };
    if (::fchmod(fd.Get(), 0644) != 0) discard("Cannot set the mode of the temporary file for");
    if (const int error = WriteAll(fd.Get(), text); error != 0) {
        errno = error;
        discard("Cannot write the temporary file for");
    }
    // The close is checked: it may be where the write fails.
    if (::close(fd.Release()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot write the temporary file for", file, error);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot replace", file, error);
    }
}

}  // namespace corvane
