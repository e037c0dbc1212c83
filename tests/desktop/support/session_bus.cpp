/*
 * Gives a test its own D-Bus session bus, apart from the desktop's. The constructor writes a
 * configuration into a temporary folder, starts the daemon with it and reads the address the
 * daemon prints. The destructor ends the daemon.
 */
#include "support/session_bus.h"

#include <signal.h>

#include <filesystem>
#include <stdexcept>

namespace corvane::test {

namespace {
const char* const kDaemon = "/usr/bin/dbus-daemon";
}  // namespace

// Looks just for the program file, so a test can ask before constructing a bus.
bool PrivateSessionBus::Available() { return std::filesystem::exists(kDaemon); }

PrivateSessionBus::PrivateSessionBus() {
    // No service folders: no service can be activated behind the test's back.
    WriteFile(dir_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:dir=" + dir_.path().string() + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    Process::Options options;
    // --nofork keeps the daemon as the direct child, so the destructor's signal reaches it.
    // Descriptor 1 is standard output, which goes to the address file.
    options.args = {kDaemon, "--config-file=" + (dir_ / "bus.conf").string(), "--nofork", "--print-address=1"};
    options.stdoutFile = dir_ / "address";
    options.stderrFile = dir_ / "daemon.log";
    daemon_ = std::make_unique<Process>(std::move(options));
    // Waits for the line end, not just for some text, so a half-written address is not taken.
    const bool up = WaitUntil([&] { return ReadFile(dir_ / "address").find('\n') != std::string::npos; },
                              std::chrono::seconds(20));
    if (!up) throw std::runtime_error("dbus-daemon did not come up: " + ReadFile(dir_ / "daemon.log"));
    address_ = ReadFile(dir_ / "address");
    // Cuts from the line end onwards. The wait above has made sure that find succeeds.
    address_.erase(address_.find('\n'));
}

PrivateSessionBus::~PrivateSessionBus() {
    daemon_->Signal(SIGTERM);
    daemon_->Wait(std::chrono::seconds(10));
}

}  // namespace corvane::test
