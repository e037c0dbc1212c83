#include "support/test_ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// Below this, well-known services of the machine (the real control port 9522 among them).
constexpr unsigned kLowest = 15000;

struct PortRange {
    unsigned first;
    unsigned count;
};

// The larger gap beside the kernel's ephemeral range, never below kLowest.
PortRange FreeOfEphemeral() {
    unsigned low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    const unsigned below = low > kLowest ? low - kLowest : 0;
    const unsigned above = high < 65535 ? 65535 - high : 0;
    if (below == 0 && above == 0) throw std::runtime_error("no loopback ports outside the ephemeral range");
    return below >= above ? PortRange{kLowest, below} : PortRange{high + 1, above};
}

class FileLock {
public:
    explicit FileLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + path.string());
    }
    ~FileLock() { ::close(fd_); }   // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// Nothing is bound to the port on 127.0.0.1 (nor lingers on it): a bind without reuse succeeds.
bool Unused(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

fs::path TestPortState() {
    if (const char* state = std::getenv("CORVANE_TEST_PORT_STATE"); state && *state) return state;
    return CORVANE_TEST_PORT_STATE_DEFAULT;
}

// The state is one line, the index of the next port in the range. A new counter starts at a
// random place, so that two build folders in use at once seldom walk the same ports.
std::uint16_t AllocateTestPort() {
    const fs::path state = TestPortState();
    fs::create_directories(state);
    const FileLock lock(state / "lock");
    const PortRange range = FreeOfEphemeral();
    unsigned long next = 0;
    if (std::ifstream in(state / "next"); !(in >> next)) next = std::random_device{}() % range.count;
    for (unsigned tried = 0; tried < range.count; ++tried) {
        const unsigned port = range.first + static_cast<unsigned>(next++ % range.count);
        if (!Unused(port)) continue;
        const fs::path written = state / "next.new";
        std::ofstream(written) << next << '\n';
        fs::rename(written, state / "next");
        return static_cast<std::uint16_t>(port);
    }
    throw std::runtime_error("no unused loopback port left for tests");
}

}  // namespace corvane::test
