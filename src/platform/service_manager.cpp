#include "platform/service_manager.h"

#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <string>

#include "core/text_rules.h"

namespace corvane {

namespace {

void Notify(const char* state) {
    // A failed report is not fatal: the manager then sees the process itself.
    sd_notify(0, state);
}

}  // namespace

bool StartedByServiceManager() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && *socket != '\0';
}

void ReportStartPending() { Notify("STATUS=Start pending"); }
void ReportRunning() { Notify("READY=1\nSTATUS=Running"); }
void ReportStopPending() { Notify("STOPPING=1\nSTATUS=Stop pending"); }
void ReportStopped() { Notify("STATUS=Stopped"); }

void ReportStatus(std::string_view text) {
    // A line break would end the assignment and start another.
    Notify(("STATUS=" + OneLine(text)).c_str());
}

}  // namespace corvane
