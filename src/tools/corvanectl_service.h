#pragma once
// The running CorvaneService as corvanectl sees it: each call is one command on a connection
// of its own, and each failure a Failure with a message a user can act on.
#include <cstdint>
#include <string>
#include <vector>

#include "common/cellular_provider.h"
#include "common/control_client.h"
#include "common/settings_table.h"

namespace corvanectl {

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

private:
    template <class Command>
    auto Ask(Command&& command);

    corvane::ControlClient client_;
    std::uint16_t port_;
};

}  // namespace corvanectl
