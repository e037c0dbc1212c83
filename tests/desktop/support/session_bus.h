#pragma once
// A private D-Bus session bus (dbus-daemon) for tests: nothing else is on it and nothing can be
// started on demand, so a test decides which services exist.
#include <memory>
#include <string>

#include "support/test_support.h"

namespace corvane::test {

class PrivateSessionBus {
public:
    static bool Available();   // dbus-daemon is installed

    PrivateSessionBus();       // throws when the bus did not come up
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    std::string address_;
    std::unique_ptr<Process> daemon_;
};

}  // namespace corvane::test
