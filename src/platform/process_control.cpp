#include "platform/process_control.h"

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string ProcessExecutableName(const fs::path& procEntry) {
    std::error_code ec;
    fs::path exe = fs::read_symlink(procEntry / "exe", ec);
    if (!ec) {
        std::string name = exe.string();
        // A program whose file was replaced or removed still runs under its old name.
        constexpr std::string_view kDeleted = " (deleted)";
        if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
            name.resize(name.size() - kDeleted.size());
        }
        return name;
    }
    // Without the right to read exe (or for a zombie), the command line still names it.
    std::string cmdline = ReadWhole(procEntry / "cmdline");
    if (cmdline.empty()) return {};  // kernel thread, zombie or gone
    std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty()) return argv0;
    std::string comm = ReadWhole(procEntry / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

bool ExecutableNameMatches(std::string_view executable, std::string_view wanted) {
    std::size_t cut = executable.find_last_of("/\\:");
    std::string_view last = cut == std::string_view::npos ? executable : executable.substr(cut + 1);
    return EqualsUpper(last, wanted) || EqualsUpper(executable, wanted);
}

bool TerminateProcessesByName(std::string_view name) {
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
        const std::string executable = ProcessExecutableName(entry.path());
        if (executable.empty() || !ExecutableNameMatches(executable, name)) continue;
        result = ::kill(pid, SIGTERM) == 0;
    }
    return result;
}

}  // namespace corvane
