#pragma once
// Environment overrides, for tests and unusual installs. Each has the default a real
// installation uses.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::env {

std::filesystem::path RegistryPath();              // CORVANE_REGISTRY, /var/lib/corvane/registry.db
std::optional<std::filesystem::path> EventLogFile();  // CORVANE_EVENT_LOG, unset
// The history log, for installations that keep variable data apart from the programs.
std::optional<std::filesystem::path> HistoryLogFile();  // CORVANE_HISTORY_LOG, unset: beside the program
std::chrono::milliseconds CheckInterval();         // CORVANE_CHECK_INTERVAL_MS, 1800000
std::optional<std::chrono::milliseconds> CheckIntervalOverride();  // the same, unset when not set
std::uint16_t ControlPort();                       // CORVANE_CONTROL_PORT, 9522; CorvaneError when invalid
// How long a control connection may take to send its request and read its reply.
std::optional<std::chrono::milliseconds> ControlTimeout();  // CORVANE_CONTROL_TIMEOUT_MS, unset
// The account the service runs as; clients talk only to a listener of root, of this user or
// of their own.
std::string ServiceUser();                         // CORVANE_SERVICE_USER, _corvane
std::filesystem::path SystemdDir();                // CORVANE_SYSTEMD_DIR, /etc/systemd/system
std::optional<std::filesystem::path> CaBundle();   // CORVANE_CA_BUNDLE, unset
// HTTP requests to HOST:PORT go to CONNECT-HOST:CONNECT-PORT instead, with the same TLS name
// check (tests reach fixed service hosts this way); libcurl's CONNECT_TO entries.
std::vector<std::string> HttpConnectTo();          // CORVANE_HTTP_CONNECT_TO, unset; comma-separated
// Desktop program: how long a "systray" start waits for a system tray and for the service, and
// how often the address-change notification asks for the status.
std::chrono::milliseconds TrayWait();              // CORVANE_TRAY_WAIT_MS, 30000
std::chrono::milliseconds ServiceWait();           // CORVANE_SERVICE_WAIT_MS, 120000
std::chrono::milliseconds StatusPollInterval();    // CORVANE_STATUS_POLL_MS, 60000

}  // namespace corvane::env
