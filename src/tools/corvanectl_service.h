#pragma once
// The running CorvaneService as corvanectl sees it: each call is one command on a connection
// of its own, and each failure a Failure with a message a user can act on.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alerts/cellular_provider.h"
#include "core/settings_table.h"
#include "protocol/control_client.h"
#include "protocol/named_values.h"

namespace corvanectl {

// How long a check may take: the lookup pages' time-outs and the alerts' sends.
inline constexpr std::chrono::minutes kCheckTime{5};

class Service {
public:
    explicit Service(corvane::ControlClientOptions options);

    corvane::TServiceSettings Settings();
    corvane::StringList Status();  // the UpdateStatus reply, at least 4 lines
    // Empty while the service does not watch IPv6, and from a service older than the command.
    std::string PublicIPv6();
    std::vector<corvane::TCellularProvider> Providers();
    // Saves the 18 values; a refused save is a Failure with the service's reason. An older
    // service answers nothing, so the values are read back and compared.
    void Save(const corvane::TServiceSettings& settings);

    // The settings carried by name (the push alert's). A service older than these commands
    // is a Failure (kNotSupported).
    corvane::NamedValues NamedSettings();
    void SaveNamed(const corvane::NamedValues& values);
    // The history log's rows, or nothing when the service does not serve them (older, or not
    // running). A user the service does not serve is a Failure (kNotAllowed).
    std::optional<std::vector<corvane::StringList>> History();
    // NamedSettings, or nothing from an older service.
    std::optional<corvane::NamedValues> NamedSettingsIfSupported();

    // Push targets and the health check address, kept by the service (ControlClient has the
    // details). A service older than these commands is a Failure (kNotSupported); a refused
    // request is a Failure (kBadValue) with the service's reason.
    std::vector<std::string> NotifyTargets();
    void AddNotifyTarget(const std::string& url);
    void RemoveNotifyTarget(int number);
    void SetHealthCheckURL(const std::string& url);
    corvane::ControlClient::TestOutcome TestNotifyTargets(std::optional<int> number);
    corvane::ControlClient::TestOutcome TestHealthCheck();
    // A check now, answered once it has ended (waiting up to kCheckTime); a service older
    // than the command is a Failure (kNotSupported).
    corvane::CheckStatus CheckNow();
    void ReloadSettings();
    // The last check and the next one due; nothing from an older service.
    std::optional<corvane::CheckStatus> LastCheckIfSupported();

    // The DNS entries ("Entry=<name>" starts each) and one request on an entry. A service
    // older than these commands is a Failure (kNotSupported); a refusal a Failure with its text.
    corvane::NamedValues DnsEntries();
    void DnsRequest(const corvane::NamedValues& request);

private:
    // What a connection closed without an answer means, besides a user the service does not
    // serve: the command failed in the service, or the service is older than the command.
    enum class Closed { CommandFailed, OlderService, OlderServiceNoPushTargets, OlderServiceDns, NoCheckNow, NoReload };

    template <class Command>
    auto Ask(Command&& command, Closed closed = Closed::CommandFailed);

    corvane::ControlClientOptions options_;
    corvane::ControlClient client_;
    std::uint16_t port_;
};

}  // namespace corvanectl
