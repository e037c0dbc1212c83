#pragma once
// Peers that take a connection and then hold it: a listener that never accepts (the kernel
// completes the connections, nobody answers) and a DNS server over TCP that announces an
// answer of 65535 bytes and sends one byte of it a second.
#include <atomic>
#include <cstdint>
#include <thread>

#include "core/file_descriptor.h"

namespace corvane::test {

// A socket listening on 127.0.0.1 at a port the kernel picks; port is set to it.
UniqueFd ListenOnLoopback(std::uint16_t& port);

// Reads a query, sends the length 65535 and then one byte a second for as long as the client
// stays; one connection at a time.
class TricklingDnsServer {
public:
    TricklingDnsServer();
    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_; }
    // Whether a client is connected now and has had some of the answer.
    bool Trickling() const { return trickling_; }

private:
    void Serve(const std::stop_token& stop);

    std::uint16_t port_ = 0;
    UniqueFd listener_;
    std::atomic<int> connections_{0};
    std::atomic<bool> trickling_{false};
    std::jthread thread_;  // last: it uses the members above
};

}  // namespace corvane::test
