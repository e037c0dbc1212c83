#pragma once
// A network namespace of the test's own for the calling thread: every process the thread starts
// while it lives sees only the interfaces the test makes (the loopback is up). The thread returns
// to the machine's namespace on destruction. Needs root; Available() says whether it worked.
#include <string>
#include <vector>

namespace corvane::test {

class NetworkNamespace {
public:
    NetworkNamespace();
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool Available() const { return entered_; }
    // Runs `ip` with these arguments inside the namespace; throws with its output on failure.
    void Ip(const std::vector<std::string>& args) const;

private:
    int machineNamespace_ = -1;
    bool entered_ = false;
};

}  // namespace corvane::test
