#pragma once
// Desktop side of the control protocol: one command per connection to 127.0.0.1.
// Every failure is a ControlError subtype (see errors.h).
#include <chrono>
#include <cstdint>
#include <optional>

#include "common/errors.h"
#include "common/text_rules.h"

namespace corvane {

struct ControlClientOptions {
    std::uint16_t port;                                   // default: env::ControlPort()
    std::optional<std::chrono::milliseconds> timeout;     // connect and each read; none = block
    ControlClientOptions();
};

class ControlClient {
public:
    explicit ControlClient(ControlClientOptions options = {});

    StringList GetSettings();             // 22 lines expected, not checked here
    StringList UpdateStatus();            // 4 lines
    StringList GetCellularProviders();    // line 0 then provider lines; empty when none
    // The public IPv6 address, empty while the service does not watch it. Throws
    // ControlClosedError when the service is older than the command.
    std::string GetPublicIPv6();
    void SaveSettings(const StringList& list);  // the 19-line request, line 0 included

    // The conversation itself: connect, send the command line, read one counted list or
    // write one, close.
    StringList Query(const std::string& command);
    void Send(const std::string& command, const StringList& list);

private:
    ControlClientOptions options_;
};

}  // namespace corvane
