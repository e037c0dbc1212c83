/*
 * Turns the package's unit template into a unit for a program at a given path, puts it into a
 * systemd folder and takes it out again. InstallServiceUnit builds the text, makes the system
 * users, writes the file and then enables it; UninstallServiceUnit disables first and removes the
 * file last. Both call systemctl only when SystemdManagesUnit agrees, so for other folders they
 * just handle the file. Neither looks at PackagedUnit, so a caller that must refuse when a package
 * owns the service has to ask before calling them. Failures come out as CorvaneError.
 */
#include "platform/systemd_unit.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "core/file_descriptor.h"
#include "platform/package_unit.h"

// Handed to posix_spawn, so child programs inherit this process's environment.
extern char** environ;

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The header quotes this text and the next one word for word, so a change here has to be made
// there too.
constexpr const char* kExistsText = "The specified service already exists.";
constexpr const char* kMissingText = "The specified service does not exist as an installed service.";

std::string UnitName() { return std::string(kServiceName) + ".service"; }

// A word in systemd's quoting: backslash and quote escaped, specifiers and variables kept literal.
std::string QuoteForExecStart(const std::string& path) {
    // Example: /opt/my "x"/50%/$a becomes "/opt/my \"x\"/50%%/$$a", with the outer quotes
    // included. The quotes keep a path with blanks as one word.
    std::string out = "\"";
    for (char c : path) {
        // Quoting cannot help here: a unit file is read line by line, so the break would end the
        // assignment.
        if (c == '\n' || c == '\r') throw CorvaneError("The program path cannot hold a line break.");
        if (c == '\\' || c == '"') out += '\\';
        if (c == '%') out += '%';
        if (c == '$') out += '$';
        out += c;
    }
    out += '"';
    return out;
}

// Looks in two fixed places and not along PATH. An empty path means there is no systemctl, which
// callers test before running it.
fs::path SystemctlPath() {
    for (const char* candidate : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// Runs a program with the arguments, no shell; its exit code, or -1 when it cannot start.
int RunProgram(std::vector<std::string> all) {
    // The pointers lead into the strings of the by-value parameter, so that vector must not change
    // until the spawn is done. It needs at least one element, and the first must be a path, since
    // posix_spawn does not search PATH.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A signal may interrupt the wait; it is taken up again so that the child is reaped and its
    // status is known.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit code and counts as -1, which callers treat as failure
    // like any code but 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs systemctl with the arguments; its exit code, or -1 when it cannot start.
int RunSystemctl(const std::vector<std::string>& args) {
    fs::path systemctl = SystemctlPath();
    if (systemctl.empty()) return -1;
    std::vector<std::string> all{systemctl.string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
}

void WriteWhole(const fs::path& file, const std::string& text) {
    // O_EXCL makes the check for an existing file and its creation one step, so a unit already
    // there, even as a symbolic link, is not overwritten.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) {
        if (errno == EEXIST) throw CorvaneError(kExistsText);
        throw CorvaneError(std::generic_category().message(errno));
    }
    ::fchmod(fd.Get(), 0644);
    // Keeps the first error: fsync runs only after a complete write. On any error the file is
    // removed below, so no half-written unit stays behind.
    int error = WriteAll(fd.Get(), text);
    if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
    fd.Reset();
    if (error != 0) {
        ::unlink(file.c_str());
        throw CorvaneError(std::generic_category().message(error));
    }
}

}  // namespace

fs::path UnitFilePath(const fs::path& unitDir) { return unitDir / UnitName(); }

// The first folder that holds the unit wins, so the order of the list matters. A folder that
// cannot be examined counts as one without the unit.
std::optional<fs::path> PackagedUnit(const std::vector<fs::path>& packageDirs) {
    for (const fs::path& dir : packageDirs) {
        std::error_code ec;
        const fs::path unit = UnitFilePath(dir);
        if (fs::exists(unit, ec)) return unit;
    }
    return std::nullopt;
}

std::string PackagedUnitRefusal(const fs::path& unit) {
    return "The package corvane provides this service as " + unit.string() +
           ": manage it with systemctl (enable, disable, start, stop " + UnitName() +
           "), or remove the package.";
}

// Walks through the template line by line; each line is dropped, replaced or copied. The specific
// cases must stand before the final branch that copies.
std::string UnitFileText(const fs::path& program) {
    // corvanectl is expected in the same folder as the program.
    const fs::path reloader = program.parent_path() / "corvanectl";
    const std::string home = program.string();
    // A program under a home folder must stay reachable; the sandbox keeps it read-only.
    const bool inHome = home.rfind("/home/", 0) == 0 || home.rfind("/root/", 0) == 0;
    std::string text;
    std::string_view rest = package_unit::kUnitText;
    while (!rest.empty()) {
        // For "A\nB" the first round takes "A" and leaves "B"; the second finds no break, takes
        // "B" and leaves nothing. Empty lines in the middle are kept.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.find("CorvaneSvc.socket") != std::string_view::npos) {
            // INSTALL writes no socket unit: the service binds the port itself.
            continue;
        } else if (line.rfind("ExecStart=", 0) == 0) {
            text += "ExecStart=" + QuoteForExecStart(program.string());
        } else if (line.rfind("ExecReload=", 0) == 0) {
            // corvanectl answers once the settings are in force; without it, SIGHUP.
            std::error_code ec;
            // $MAINPID must not go through QuoteForExecStart, which would double the dollar sign
            // and stop systemd from filling in the process number.
            text += fs::exists(reloader, ec) ? "ExecReload=" + QuoteForExecStart(reloader.string()) + " reload"
                                             : std::string("ExecReload=/bin/kill -HUP $MAINPID");
        } else if (inHome && line == "ProtectHome=yes") {
            // Only the exact line "ProtectHome=yes" is relaxed; any other spelling in the template
            // would be copied unchanged.
            text += "ProtectHome=read-only";
        } else {
            text += line;
        }
        text += '\n';
    }
    return text;
}

std::vector<std::string> SystemUsersLines() {
    std::vector<std::string> lines;
    std::string_view rest = package_unit::kSysusersText;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Comments and empty lines are left out because each remaining line becomes an argument of
        // its own for systemd-sysusers.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

bool SystemdManagesUnit(const fs::path& unitDir) {
    std::error_code ec;
    if (SystemctlPath().empty()) return false;
    // This directory exists only where systemd is the running init system; having systemctl
    // installed does not prove that.
    if (!fs::is_directory("/run/systemd/system", ec)) return false;
    // Resolving the path first lets another spelling, such as /etc/systemd/../systemd/system,
    // match. If it cannot be resolved the result is empty and the answer is no.
    return fs::weakly_canonical(unitDir, ec) == fs::path(kDefaultSystemdDir);
}

void InstallServiceUnit(const fs::path& unitDir, const fs::path& program) {
    // Built before anything is changed, so a path that a unit cannot carry fails without leaving
    // users or a file.
    const std::string text = UnitFileText(program);
    const fs::path file = UnitFilePath(unitDir);
    std::error_code ec;
    // Tests the folder alone, not SystemdManagesUnit, so the users are made even where systemd is
    // not running at the moment.
    if (fs::weakly_canonical(unitDir, ec) == fs::path(kDefaultSystemdDir)) {
        // The unit runs the service as the package's user: made first, as the package makes it.
        std::vector<std::string> args{"/usr/bin/systemd-sysusers", "--inline"};
        for (const std::string& line : SystemUsersLines()) args.push_back(line);
        const int code = RunProgram(args);
        if (code != 0)
            throw CorvaneError("systemd-sysusers failed with exit code " + std::to_string(code) +
                               "; the service's user _corvane could not be made.");
    }
    // Throws when the unit exists, before the enable below. The removal after a failed enable
    // therefore only touches the file this call wrote; users already made stay.
    WriteWhole(file, text);
    if (SystemdManagesUnit(unitDir)) {
        int code = RunSystemctl({"enable", UnitName()});
        if (code != 0) {
            ::unlink(file.c_str());
            throw CorvaneError("systemctl enable " + UnitName() + " failed with exit code " +
                               std::to_string(code) + ".");
        }
    }
}

void UninstallServiceUnit(const fs::path& unitDir) {
    const fs::path file = UnitFilePath(unitDir);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
    // installed and can be removed.
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) throw CorvaneError(kMissingText);
        throw CorvaneError(std::generic_category().message(errno));
    }
    if (SystemdManagesUnit(unitDir)) {
        // Comes before the unlink, while systemctl can still find the unit. If it fails the file
        // stays, and the uninstall can be tried again.
        int code = RunSystemctl({"disable", UnitName()});
        if (code != 0) {
            throw CorvaneError("systemctl disable " + UnitName() + " failed with exit code " +
                               std::to_string(code) + ".");
        }
    }
    if (::unlink(file.c_str()) != 0) throw CorvaneError(std::generic_category().message(errno));
}

}  // namespace corvane
