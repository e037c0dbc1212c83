#pragma once
// Small socket helpers for the sources that speak UDP (and DNS's TCP fall-back): a server's
// addresses of one family, a socket connected to it (so the kernel drops datagrams from anyone
// else), and waiting with a deadline that a stop request cuts short.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/address_reply.h"
#include "core/file_descriptor.h"

namespace corvane {

using Deadline = std::chrono::steady_clock::time_point;

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    std::string Text() const;  // "203.0.113.1" or "2001:db8::1"
};

// The host's addresses of the family (an address literal as it is); throws std::runtime_error.
std::vector<SocketAddress> ResolveHost(const std::string& host, std::uint16_t port, AddressFamily family);

// A socket of the type connected to the address; throws std::runtime_error.
UniqueFd ConnectedSocket(const SocketAddress& to, int type, Deadline deadline, const std::stop_token& stop);

// Waits until fd is readable: false on the deadline or a stop request.
bool WaitReadable(int fd, Deadline deadline, const std::stop_token& stop);

// Random bytes from the kernel (transaction ids); throws std::runtime_error.
void RandomBytes(void* buffer, std::size_t length);

}  // namespace corvane
