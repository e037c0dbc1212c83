#include "platform/process_control.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

fs::path ProcessProgramFile(const fs::path& procEntry) {
    // Only the kernel's link counts: a command line can claim any name.
    std::error_code ec;
    std::string name = fs::read_symlink(procEntry / "exe", ec).string();
    if (ec) return {};
    // A program whose file was replaced (an upgrade) or removed still belongs to that path.
    constexpr std::string_view kDeleted = " (deleted)";
    if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) name.resize(name.size() - kDeleted.size());
    return name;
}

bool TerminateProcessesByName(const fs::path& programFile) {
    if (programFile.empty()) return false;
    bool result = false;
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec) return false;
    const pid_t self = ::getpid();
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string pidText = entry.path().filename().string();
        pid_t pid = 0;
        auto [end, parseError] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
        if (parseError != std::errc{} || end != pidText.data() + pidText.size() || pid <= 0) continue;
        if (pid == self) continue;
        if (ProcessProgramFile(entry.path()) != programFile) continue;
        result = ::kill(pid, SIGTERM) == 0;
    }
    return result;
}

}  // namespace corvane
