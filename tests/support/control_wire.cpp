/*
 * Talks to a loopback TCP port in raw bytes, so a test sees exactly what a server sends back.
 * RawExchange chains the other two functions: connect, write the request, then collect bytes until
 * the peer closes.
 */
#include "support/control_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

#include "core/errors.h"

namespace corvane::test {

control::SocketFd ConnectLoopback(std::uint16_t port) {
    control::SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return control::SocketFd();
    return fd;
}

std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout) {
    control::SocketSource source(fd, timeout);
    std::string all;
    char buffer[4096];
    // Bytes collected before a ControlClosedError are kept and returned; a timeout passes through
    // to the caller instead.
    try {
        while (std::size_t n = source.Read(buffer, sizeof buffer)) all.append(buffer, n);
    } catch (const ControlClosedError&) {
    }
    return all;
}

std::string RawExchange(std::uint16_t port, const std::string& request, bool endStream) {
    control::SocketFd fd = ConnectLoopback(port);
    if (!fd) throw std::runtime_error("could not connect to 127.0.0.1:" + std::to_string(port));
    control::WriteAll(fd.Get(), request);
    // Only the sending half is closed: the peer reads end of stream, while its reply can still
    // arrive.
    if (endStream) shutdown(fd.Get(), SHUT_WR);
    return ReadUntilClosed(fd.Get());
}

}  // namespace corvane::test
