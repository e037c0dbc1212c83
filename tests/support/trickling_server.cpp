/*
 * Plays servers that take a connection and then stall. The constructor opens the listener, which
 * fills port_, before it starts the thread, so Port() is valid at once. Serve then handles one
 * client after another until the thread is asked to stop. Its polls are limited to a second at
 * most, so that the stop request is looked at between them.
 */
#include "support/trickling_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <stdexcept>

namespace corvane::test {

UniqueFd ListenOnLoopback(std::uint16_t& port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which lets the kernel choose; getsockname then reads back
    // its choice.
    if (!fd || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd.Get(), 64) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

TricklingDnsServer::TricklingDnsServer() : listener_(ListenOnLoopback(port_)) {
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

void TricklingDnsServer::Serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd wait{listener_.Get(), POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        UniqueFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) continue;
        ++connections_;
        char query[512];
        if (::recv(client.Get(), query, sizeof query, 0) <= 0) continue;
        const unsigned char length[2] = {0xFF, 0xFF};
        if (::send(client.Get(), length, 2, MSG_NOSIGNAL) != 2) continue;
        while (!stop.stop_requested()) {
            // This poll is also the clock: a second without news from the client times out with 0,
            // and the next byte goes out.
            pollfd peer{client.Get(), POLLIN, 0};
            // A close (or anything more the client sends) ends the connection.
            if (::poll(&peer, 1, 1000) != 0) break;
            if (::send(client.Get(), "x", 1, MSG_NOSIGNAL) != 1) break;
            trickling_ = true;
        }
        trickling_ = false;
    }
}

}  // namespace corvane::test
