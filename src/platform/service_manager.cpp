#include "platform/service_manager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>

#include <cstdlib>
#include <string>

#include "core/errors.h"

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

UniqueFd TakeActivatedListener(std::uint16_t port) {
    const int count = sd_listen_fds(1);  // and forgets LISTEN_FDS, so no child takes them
    if (count <= 0) return {};
    UniqueFd taken;
    for (int fd = SD_LISTEN_FDS_START; fd < SD_LISTEN_FDS_START + count; ++fd) {
        UniqueFd passed(fd);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // A listener on every address would serve the network: only 127.0.0.1 is taken.
        if (!taken && sd_is_socket_inet(fd, AF_INET, SOCK_STREAM, 1, port) > 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            address.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
            taken = std::move(passed);
        }
    }
    if (!taken) {
        throw CorvaneError("The socket passed by the service manager is not a TCP listener on 127.0.0.1:" +
                           std::to_string(port));
    }
    return taken;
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
