#pragma once
// The link to the service manager (systemd, Type=notify). Every report is a no-op when the
// program was not started by one (NOTIFY_SOCKET unset), as in console mode.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_descriptor.h"

namespace corvane {

// Whether a service manager started this process and listens for its reports.
bool StartedByServiceManager();

void ReportStartPending();  // STATUS=
void ReportRunning();       // READY=1
void ReportStopPending();   // STOPPING=1
void ReportStopped();       // STATUS=, the last report before the process ends
void ReportStatus(std::string_view text);  // STATUS=text while running, line breaks as blanks

// The control port's listener when the service manager passed one (socket activation: it holds
// the port while the service is down, so no one else can take it); an empty descriptor when it
// passed none. Throws CorvaneError when what it passed is not a TCP listener on 127.0.0.1:port.
UniqueFd TakeActivatedListener(std::uint16_t port);

// The text the system gives when a service program is started by hand.
inline constexpr const char* kNotStartedByServiceManagerText =
    "The service process could not connect to the service controller.";

}  // namespace corvane
