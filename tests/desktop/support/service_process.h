#pragma once
// The real CorvaneService, run in the foreground on a free loopback port with a temporary hive.
// Its public-address lookup points at a closed local port and its watch timer is far away, so
// it never reaches outside 127.0.0.1 and its status values stay as the first check left them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/control_client.h"
#include "support/test_support.h"

namespace corvane::test {

class ServiceProcess {
public:
    using Carriers = std::vector<std::pair<std::string, std::string>>;   // display name, gateway

    static Carriers DefaultCarriers();

    // Its lookups go to `lookupURL` when one is given (a page of the test's own).
    explicit ServiceProcess(const Carriers& carriers = DefaultCarriers(), const std::string& lookupURL = {});
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& registry() const { return registry_; }
    ControlClientOptions ClientOptions() const;

    // Over the real control protocol.
    StringList GetSettings() const;
    StringList Status() const;
    // Stores the 18 settings (EmailEnabled .. HideSysTrayIcon); line 0 is added here.
    void SaveSettings(const StringList& values) const;

    void Stop();   // SIGTERM, then waits for the end
    void Start();  // again after Stop, on the same port and hive
    bool Running();

private:
    bool Launch();  // starts the program on port_; true once it answers

    TempDir dir_;
    std::filesystem::path registry_;
    std::uint16_t port_ = 0;
    std::unique_ptr<Process> process_;
};

// The 18 settings in protocol order with sensible values for a filled-in form.
StringList FilledSettings();

}  // namespace corvane::test
