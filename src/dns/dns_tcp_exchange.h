#pragma once
// One DNS message over TCP (RFC 1035 4.2.2: a two-byte length, then the message) on a socket of
// our own, so that the whole exchange keeps to one deadline and a stop request ends it: a
// server that sends a length of 65535 and then a byte a second cannot hold the service.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/exchange_deadline.h"

namespace corvane::dns {

struct TcpExchange {
    std::string reply;   // the whole reply message when code is empty
    std::string code;    // else a transport word: "timeout", "connection refused", "unreachable", "no reply"
    std::string detail;  // for the user, e.g. "the service is stopping"
};

// Connects to the numeric address (IPv4 or IPv6) and port, sends the message and reads one reply.
TcpExchange ExchangeOverTcp(const std::string& address, std::uint16_t port, std::string_view message,
                            const ExchangeDeadline& deadline);

}  // namespace corvane::dns
