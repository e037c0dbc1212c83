#pragma once
// Helpers shared by the tests: temporary folders, child processes with their own
// environment, free loopback ports, polling. Add new helpers in files of their own.
#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

std::filesystem::path BinDir();     // build/bin
std::filesystem::path SourceDir();  // the source tree
std::string Python();               // /usr/bin/python3 (has aiosmtpd and pyftpdlib)

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);

// An event-log file without the journal's running account (each address change and each alert
// sent, at the information level) and without refused requests that another test's lookup sent to
// a reused port, for tests about the warnings and errors around them.
std::string EventLogWithoutChangeNotes(const std::string& text);
// Without the service's entries at its start and stop (which version, which pages, how often).
std::string EventLogWithoutRunEntries(const std::string& text);

// A child process; killed (SIGKILL) and reaped on destruction unless waited for.
class Process {
public:
    struct Options {
        // Every member has an initializer, so designated initializers may name any subset.
        std::vector<std::string> args{};                     // args[0] is the program
        std::map<std::string, std::string> env{};            // added to / replacing ours
        std::vector<std::string> unsetEnv{};
        std::optional<std::filesystem::path> stdoutFile{};   // else inherited
        std::optional<std::filesystem::path> stderrFile{};
        std::optional<std::filesystem::path> workDir{};
    };
    explicit Process(Options options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    void Signal(int sig);
    // Exit code (128 + signal for a signal); nullopt on timeout.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// CorvaneService run as a console program, outside systemd, in the C locale: its hive
// (registry.db), event log (events), stdout and stderr in dataDir, a check every interval.
Process::Options ConsoleServiceOptions(const std::filesystem::path& program, const std::filesystem::path& dataDir,
                                       std::uint16_t controlPort, std::chrono::milliseconds interval);

// Runs a command to its end; returns the exit code and fills output with stdout+stderr.
int RunCommand(const std::vector<std::string>& args, std::string* output = nullptr,
               const std::map<std::string, std::string>& env = {});

// CPU seconds (user and system) a process has used so far, from /proc; 0 when unreadable.
double CpuSeconds(pid_t pid);

// A port nothing listens on, handed to no other test of the run (see test_ports.h).
std::uint16_t FreeLoopbackPort();
bool WaitForPort(std::uint16_t port, std::chrono::milliseconds timeout);
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Sets (or with a null value unsets) one environment variable for the length of a scope; the
// time zone is re-read both ways, so TZ works too.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::optional<std::string>& value)
        : ScopedEnv(name, value ? value->c_str() : nullptr) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A calendar time with its week day filled in.
std::tm CalendarTime(int year, int month, int day, int hour, int minute, int second);

// The registry value names of SaveSettings lines 1 to 18, in order.
std::vector<std::string> SaveSettingsValueNames();

}  // namespace corvane::test
