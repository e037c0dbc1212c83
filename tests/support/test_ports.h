#pragma once
// Loopback ports for tests, each handed out once: every test process of a build (and the Python
// and shell peers, through test_ports.py) draws from one counter kept under the build folder, in a
// range below the kernel's ephemeral ports, so neither another test nor an outgoing connection or
// a server bound to port 0 can be given the same port meanwhile.
#include <cstdint>
#include <filesystem>

namespace corvane::test {

// The folder of the shared counter: CORVANE_TEST_PORT_STATE when set, else build/test-ports.
std::filesystem::path TestPortState();

// A port on 127.0.0.1 that no test of this build was given before and nothing holds now.
std::uint16_t AllocateTestPort();

}  // namespace corvane::test
