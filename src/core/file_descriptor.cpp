/*
 * Closes owned descriptors and writes a whole buffer with one loop that serves sockets and other
 * descriptors alike.
 */
#include "core/file_descriptor.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int WriteAll(int fd, std::string_view data, std::optional<std::chrono::milliseconds> timeout) {
    bool socket = true;  // until send(2) says otherwise
    // With a time-out even a blocking socket must not block inside send(2).
    const int flags = MSG_NOSIGNAL | (timeout ? MSG_DONTWAIT : 0);
    while (!data.empty()) {
        const ssize_t n = socket ? ::send(fd, data.data(), data.size(), flags)
                                 : ::write(fd, data.data(), data.size());
        if (n >= 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR) continue;
        // send(2) refuses a pipe or a plain file before taking any byte, so the same data goes out
        // again through write(2), which the loop then keeps to.
        if (errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        pollfd p{fd, POLLOUT, 0};
        // A wait cut off by a signal just tries the write again, and each new wait gets the full
        // timeout.
        const int ready = ::poll(&p, 1, timeout ? static_cast<int>(timeout->count()) : -1);
        if (ready == 0) return ETIMEDOUT;
        if (ready < 0 && errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace corvane
