#pragma once
// Raw control-protocol conversations for tests: exact bytes out, every byte back.
#include <chrono>
#include <cstdint>
#include <string>

#include "protocol/control_framing.h"

namespace corvane::test {

// A connected socket to 127.0.0.1:port, or an invalid one when the connect fails.
control::SocketFd ConnectLoopback(std::uint16_t port);

// Every byte the peer sends until it closes; a reset counts as the close. Throws
// ControlTimeoutError when the peer stays silent for timeout.
std::string ReadUntilClosed(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Connects, sends request, optionally ends our side of the stream, and returns the reply.
std::string RawExchange(std::uint16_t port, const std::string& request, bool endStream = false);

}  // namespace corvane::test
