/*
 * Starts an Xvfb server on a display number that looks free, then works its windows through
 * xdotool and a Python script. The constructor goes through a range of numbers until a server
 * stays up, and keeps its name and process. The commands and Env() pass that name as DISPLAY, so
 * they act on this display and not on the one the tests were started from.
 */
#include "support/xvfb_display.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace corvane::test {

bool XvfbDisplay::Available() {
    return std::filesystem::exists("/usr/bin/Xvfb") && std::filesystem::exists("/usr/bin/xdotool");
}

XvfbDisplay::XvfbDisplay() {
    // Parallel tests each need a number of their own; Xvfb refuses one that is taken.
    const int start = 200 + static_cast<int>(getpid() % 500);
    // The process id picks the first number: pid 1234 gives 200 + 234 = 434, and 434 to 473 are
    // tried before giving up.
    for (int n = start; n < start + 40; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        Process::Options options;
        // -noreset: by default the server resets when its last client leaves, and a client still
        // in its handshake then (the program, after the readiness check below) is dropped.
        options.args = {"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                        "-noreset"};
        options.stdoutFile = "/dev/null";
        options.stderrFile = "/dev/null";
        auto server = std::make_unique<Process>(std::move(options));
        // The wait also ends when the server exits, for instance because another process took the
        // number after the check above; the loop then goes on to the next one.
        const bool up = WaitUntil([&] { return !server->Running() || std::filesystem::exists(socket); },
                                  std::chrono::seconds(20));
        if (up && server->Running()) {
            name_ = ":" + std::to_string(n);
            server_ = std::move(server);
            // The server creates its socket just before it accepts clients.
            WaitUntil([&] { return XDoTool({"getdisplaygeometry"}); }, std::chrono::seconds(20));
            return;
        }
    }
    throw std::runtime_error("no X display could be started");
}

XvfbDisplay::~XvfbDisplay() {
    if (server_) {
        server_->Signal(SIGTERM);
        server_->Wait(std::chrono::seconds(10));
    }
}

std::map<std::string, std::string> XvfbDisplay::Env() const {
    return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}};
}

bool XvfbDisplay::XDoTool(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> command = {"/usr/bin/xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    std::string out;
    const int rc = RunCommand(command, &out, {{"DISPLAY", name_}});
    // Copied out whatever the exit code, so a caller can read what a failed command printed.
    if (output) *output = out;
    return rc == 0;
}

bool XvfbDisplay::CloseWindow(const std::string& windowId) const {
    const auto script = SourceDir() / "tests" / "desktop" / "support" / "close_window.py";
    return RunCommand({Python(), script.string(), windowId}, nullptr, {{"DISPLAY", name_}}) == 0;
}

std::vector<std::string> XvfbDisplay::VisibleWindows(const std::string& titlePattern) const {
    std::string out;
    // The exit code is ignored: a search that fails or matches nothing gives an empty list. Lines
    // with anything but digits are dropped below, so messages mixed into the output do not pass as
    // ids.
    XDoTool({"search", "--onlyvisible", "--name", titlePattern}, &out);
    std::vector<std::string> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
    return ids;
}

}  // namespace corvane::test
