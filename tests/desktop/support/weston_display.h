#pragma once
// A private Wayland compositor for tests: weston's headless back end, with its socket in a
// runtime folder of the test's own (mode 0700, as Wayland clients require).
#include <map>
#include <memory>
#include <string>

#include "support/test_support.h"

namespace corvane::test {

class WestonDisplay {
public:
    static bool Available();   // weston and Qt's Wayland platform plugin are installed

    WestonDisplay();           // throws when the compositor did not come up
    ~WestonDisplay();
    WestonDisplay(const WestonDisplay&) = delete;
    WestonDisplay& operator=(const WestonDisplay&) = delete;

    const std::string& socket() const { return socket_; }       // WAYLAND_DISPLAY
    const std::filesystem::path& runtimeDir() const { return runtime_.path(); }   // XDG_RUNTIME_DIR
    // For Qt programs on this compositor: the Wayland platform, no X display to fall back to.
    std::map<std::string, std::string> Env() const;

private:
    TempDir runtime_;
    std::string socket_;
    std::unique_ptr<Process> compositor_;
};

}  // namespace corvane::test
