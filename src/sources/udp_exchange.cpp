/*
 * Gives the UDP sources name lookup, a connected non-blocking socket, a wait for data and random
 * bytes. Both connecting and waiting go through PollOnce, which sleeps in short slices so that a
 * stop request is noticed before the deadline. Set-up failures are thrown as std::runtime_error,
 * while a wait that ends without data just returns false.
 */
#include "sources/udp_exchange.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvane {

namespace {

constexpr std::chrono::milliseconds kStopSlice{100};

// Returns a positive number when poll reports an event, 0 on the deadline or a stop request, and a
// negative one when poll fails for a reason other than an interrupting signal.
int PollOnce(int fd, short events, Deadline deadline, const std::stop_token& stop) {
    for (;;) {
        if (stop.stop_requested()) return 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        pollfd p{fd, events, 0};
        // The remaining time was cut down to whole milliseconds, so 1 is added to round up. A
        // slice therefore sleeps at most 101 ms before the stop token is looked at again.
        const int r = ::poll(&p, 1, static_cast<int>(std::min(left, kStopSlice).count()) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return r;
    }
}

}  // namespace

std::string SocketAddress::Text() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(storage).sin_addr, text, sizeof text);
    } else {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr, text, sizeof text);
    }
    return text;
}

std::vector<SocketAddress> ResolveHost(const std::string& host, std::uint16_t port, AddressFamily family) {
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
    // With a socket type given, getaddrinfo does not repeat an address for each type. The
    // addresses serve a TCP connection just as well.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (r != 0) {
        throw std::runtime_error("cannot find an " + std::string(FamilyName(family)) + " address of " + host + ": " +
                                 ::gai_strerror(r));
    }
    std::vector<SocketAddress> out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out.push_back(address);
    }
    ::freeaddrinfo(found);
    return out;
}

UniqueFd ConnectedSocket(const SocketAddress& to, int type, Deadline deadline, const std::stop_token& stop) {
    UniqueFd fd(::socket(to.storage.ss_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    // A UDP connect only records the peer and finishes at once; a TCP connect normally goes on in
    // the background and gives EINPROGRESS.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to.storage), to.length) == 0) return fd;
    if (errno != EINPROGRESS) throw std::runtime_error("cannot reach " + to.Text() + ": " + std::strerror(errno));
    // A stop request ends here too, with the same time-out message.
    if (PollOnce(fd.Get(), POLLOUT, deadline, stop) <= 0) throw std::runtime_error("time-out connecting to " + to.Text());
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
    // A socket also turns writable when its connection attempt has failed, so SO_ERROR must be
    // read to tell the outcome.
    if (error != 0) throw std::runtime_error("cannot reach " + to.Text() + ": " + std::strerror(error));
    return fd;
}

bool WaitReadable(int fd, Deadline deadline, const std::stop_token& stop) {
    // An error pending on the socket counts as readable as well, so the caller's recv gets to
    // report it.
    return PollOnce(fd, POLLIN, deadline, stop) > 0;
}

void RandomBytes(void* buffer, std::size_t length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    // getrandom may return fewer bytes than asked for or be interrupted, so the loop goes on until
    // the buffer is full.
    while (length > 0) {
        const ssize_t got = ::getrandom(bytes, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
}

}  // namespace corvane
