/*
 * Moves the calling thread into a new network namespace and back when the object goes.
 * Construction and destruction belong on the same thread, since unshare and setns act on the
 * caller alone.
 */
#include "support/network_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"

namespace corvane::test {

NetworkNamespace::NetworkNamespace() {
    // Opened before unshare, because afterwards this path leads to the new namespace.
    machineNamespace_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (machineNamespace_ < 0) return;
    // A refusal is not an exception: entered_ is set only past this point.
    if (::unshare(CLONE_NEWNET) != 0) return;
    entered_ = true;
    // Loopback starts out down in a new namespace.
    Ip({"link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace() {
    // Without the way back every later test of this process would run cut off: stop here.
    if (entered_ && ::setns(machineNamespace_, CLONE_NEWNET) != 0) std::abort();
    if (machineNamespace_ >= 0) ::close(machineNamespace_);
}

void NetworkNamespace::Ip(const std::vector<std::string>& args) const {
    std::vector<std::string> command = {"ip"};
    command.insert(command.end(), args.begin(), args.end());
    std::string output;
    if (RunCommand(command, &output) != 0) {
        std::string text;
        for (const auto& a : command) text += a + " ";
        throw std::runtime_error(text + "failed: " + output);
    }
}

}  // namespace corvane::test
