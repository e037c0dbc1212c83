/*
 * Sends one DNS message to a numeric address over a non-blocking socket and reads one framed
 * reply. Connecting, sending and both reads wait through the caller's ExchangeDeadline, so none of
 * them blocks in the socket call itself. The helpers return the same TcpExchange as the whole
 * exchange does, so a failure is passed up as it is; partly read bytes are dropped with it.
 */
#include "dns/dns_tcp_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::dns {

namespace {

TcpExchange Failure(std::string code, std::string detail) { return {{}, std::move(code), std::move(detail)}; }

// Called only after a wait that was not Ready; whatever is not Stopped reads as a timeout. A limit
// of 15000 would be shown as 15 s.
TcpExchange WaitFailure(ExchangeDeadline::Wait wait, std::string_view during) {
    if (wait == ExchangeDeadline::Wait::Stopped) return Failure("no reply", "the service is stopping");
    return Failure("timeout", "no whole answer within " +
                                  std::to_string(kExchangeLimit.count() / 1000) + " s while " + std::string(during));
}

// The error comes as a parameter because a failed connect can report it through SO_ERROR rather
// than errno. Errors not listed, such as ECONNRESET, stay "no reply".
TcpExchange ErrnoFailure(int error, std::string_view during) {
    std::string code = "no reply";
    if (error == ECONNREFUSED) code = "connection refused";
    if (error == ENETUNREACH || error == EHOSTUNREACH || error == EADDRNOTAVAIL) code = "unreachable";
    return Failure(code, std::string(during) + ": " + std::strerror(error));
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

bool MakeAddress(const std::string& address, std::uint16_t port, SocketAddress& out) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        out.length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        out.length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Reads exactly size bytes; an empty code when they came.
TcpExchange ReadExactly(int fd, std::size_t size, const ExchangeDeadline& deadline, std::string_view during) {
    TcpExchange got;
    got.reply.resize(size);
    std::size_t have = 0;
    while (have < size) {
        // recv may bring only part, for example 200 of 512 bytes, so the rest is asked for again;
        // each turn waits on the same deadline.
        const auto wait = deadline.WaitFor(fd, POLLIN);
        if (wait != ExchangeDeadline::Wait::Ready) return WaitFailure(wait, during);
        const ssize_t n = ::recv(fd, got.reply.data() + have, size - have, 0);
        if (n == 0) return Failure("no reply", "the server closed the connection while " + std::string(during));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return ErrnoFailure(errno, during);
        }
        have += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

TcpExchange ExchangeOverTcp(const std::string& address, std::uint16_t port, std::string_view message,
                            const ExchangeDeadline& deadline) {
    // The two-byte length in front of the message can count no further than 65535.
    if (message.size() > 0xFFFF) return Failure("no reply", "the message is too long for DNS over TCP");
    SocketAddress to;
    if (!MakeAddress(address, port, to)) return Failure("unreachable", "the address " + address + " is not numeric");
    if (deadline.StopRequested()) return Failure("no reply", "the service is stopping");
    UniqueFd fd(::socket(to.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) return ErrnoFailure(errno, "opening a socket");

    // On a non-blocking socket connect usually returns EINPROGRESS. POLLOUT then only says that
    // the attempt ended; SO_ERROR says whether it succeeded.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to.storage), to.length) != 0) {
        if (errno != EINPROGRESS) return ErrnoFailure(errno, "connecting");
        const auto wait = deadline.WaitFor(fd.Get(), POLLOUT);
        if (wait != ExchangeDeadline::Wait::Ready) return WaitFailure(wait, "connecting");
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return ErrnoFailure(error, "connecting");
    }

    // The length goes in front in network byte order: 300 bytes is 0x012C, sent as 0x01 0x2C.
    std::string framed(2, '\0');
    framed[0] = static_cast<char>((message.size() >> 8) & 0xFF);
    framed[1] = static_cast<char>(message.size() & 0xFF);
    framed.append(message);
    for (std::size_t sent = 0; sent < framed.size();) {
        const auto wait = deadline.WaitFor(fd.Get(), POLLOUT);
        if (wait != ExchangeDeadline::Wait::Ready) return WaitFailure(wait, "sending");
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(fd.Get(), framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return ErrnoFailure(errno, "sending");
        }
        sent += static_cast<std::size_t>(n);
    }

    TcpExchange length = ReadExactly(fd.Get(), 2, deadline, "reading the answer's length");
    if (!length.code.empty()) return length;
    // The casts to unsigned char matter where char is signed: 0xF4 would otherwise become -12. The
    // bytes 0x01 0xF4 give 256 + 244 = 500.
    const auto size = (static_cast<std::size_t>(static_cast<unsigned char>(length.reply[0])) << 8) |
                      static_cast<unsigned char>(length.reply[1]);
    if (size == 0) return Failure("no reply", "the server sent an empty answer");
    return ReadExactly(fd.Get(), size, deadline, "reading the answer");
}

}  // namespace corvane::dns
