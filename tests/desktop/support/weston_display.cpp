/*
 * Runs a headless weston in a temporary runtime folder and hands out the environment that points
 * programs at it. The constructor returns once the socket file exists and the process still runs,
 * and the destructor ends it with SIGTERM. The socket name carries the process id,
 * corvane-test-4711 for pid 4711.
 */
#include "support/weston_display.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;

bool WestonDisplay::Available() {
    return fs::exists("/usr/bin/weston") &&
           fs::exists("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so");
}

WestonDisplay::WestonDisplay() : socket_("corvane-test-" + std::to_string(getpid())) {
    fs::permissions(runtime_.path(), fs::perms::owner_all, fs::perm_options::replace);
    Process::Options options;
    options.args = {"/usr/bin/weston", "--backend=headless-backend.so", "--socket=" + socket_, "--idle-time=0",
                    "--no-config"};
    options.env = {{"XDG_RUNTIME_DIR", runtime_.path().string()}};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    options.stdoutFile = runtime_ / "weston.log";
    // Same file as stdout, so the exception below can quote what weston printed.
    options.stderrFile = runtime_ / "weston.log";
    compositor_ = std::make_unique<Process>(std::move(options));
    // Ends early when weston exits, so a failed start does not use up the 30 seconds; hence the
    // second Running() test below.
    const bool up = WaitUntil([&] { return !compositor_->Running() || fs::exists(runtime_ / socket_); },
                              std::chrono::seconds(30));
    if (!up || !compositor_->Running())
        throw std::runtime_error("weston did not come up: " + ReadFile(runtime_ / "weston.log"));
}

WestonDisplay::~WestonDisplay() {
    compositor_->Signal(SIGTERM);
    compositor_->Wait(std::chrono::seconds(10));
}

std::map<std::string, std::string> WestonDisplay::Env() const {
    return {{"XDG_RUNTIME_DIR", runtime_.path().string()},
            {"WAYLAND_DISPLAY", socket_},
            {"QT_QPA_PLATFORM", "wayland"}};
}

}  // namespace corvane::test
