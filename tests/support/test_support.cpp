/*
 * Gives tests what they need to run a real program: throwaway folders, child processes with their
 * own environment and output files, polling, and filters for the event log. A test usually takes a
 * port from FreeLoopbackPort, fills Process::Options, starts the child and polls with WaitForPort.
 * Process keeps the child's end in status_. Running fills it when it reaps the child, and Wait,
 * Signal and the destructor go by it, so that a pid already reaped is not used again.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/settings_table.h"
#include "support/test_ports.h"

namespace corvane::test {

namespace fs = std::filesystem;

// The paths are macros fixed when the tests are compiled, so a build folder that is moved needs a
// rebuild.
fs::path BinDir() { return CORVANE_BIN_DIR; }
fs::path SourceDir() { return CORVANE_SOURCE_DIR; }
std::string Python() { return CORVANE_PYTHON; }

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, hence the writable string and the path taken
    // from it only afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With ec a failed removal is ignored; the overload without it would throw from a destructor
    // and end the test program.
    fs::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, so callers may poll or print a file before
// it exists.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each pattern covers a whole entry, from the time stamp to the line feed, so what is removed
// leaves no empty line behind. The entries of start and stop go first, then the notes, then the
// stray requests; other warnings and errors stay as they were.
std::string EventLogWithoutChangeNotes(const std::string& text) {
    static const std::regex note("[^\t\n]*\tinformation\t(Public IP(v6)? address changed from [^\n]*|[A-Za-z ]+ alert sent)\n");
    // Another test's lookup that reaches this service's port, once its page's, before that
    // service stops: an HTTP request line refused as an unknown command.
    static const std::regex strayLookup(
        "[^\t\n]*\twarning\tControl request of user [0-9]+ refused: unknown command \"(GET|HEAD|POST) [^\n]* HTTP/1\\.[01]\"\n");
    return std::regex_replace(std::regex_replace(EventLogWithoutRunEntries(text), note, ""), strayLookup, "");
}

std::string EventLogWithoutRunEntries(const std::string& text) {
    static const std::regex run("[^\t\n]*\tinformation\tCorvaneService [0-9.]+ (started: [^\n]*|stopped)\n");
    return std::regex_replace(text, run, "");
}

void WriteFile(const fs::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

// Between fork and exec the child leaves only through _exit, so it neither runs the test program's
// exit handlers nor flushes its copied output buffers. Exit code 126 means the work folder could
// not be entered, 127 that the program could not be started.
Process::Process(Options options) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A process group of its own lets the destructor reach whatever the child starts as well.
        setpgid(0, 0);
        // Unsetting comes first, so a name in both lists ends up with the value from env.
        for (const auto& name : options.unsetEnv) unsetenv(name.c_str());
        for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
        if (options.workDir && chdir(options.workDir->c_str()) != 0) _exit(126);
        auto redirect = [](const std::optional<fs::path>& file, int fd) {
            if (!file) return;
            // Appending matters when stdout and stderr name the same file, as in RunCommand: the
            // two descriptors have separate offsets and would otherwise overwrite each other. It
            // also means that a second process adds to the file of the first.
            int out = open(file->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (out >= 0) {
                dup2(out, fd);
                close(out);
            }
        };
        redirect(options.stdoutFile, STDOUT_FILENO);
        redirect(options.stderrFile, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& a : options.args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
}

Process::~Process() {
    if (pid_ > 0 && !status_) {
        // The negative pid addresses the whole group. The second kill covers a child that has not
        // reached setpgid yet, when no such group exists.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    }
}

bool Process::Running() {
    if (status_) return false;
    int st = 0;
    // WNOHANG makes this a poll: 0 comes back while the child lives, its pid once it has ended.
    // That one call reaps it, so the result has to be stored here.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        // An exit with 3 gives 3; a death by SIGTERM (15) gives 128 + 15 = 143.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

void Process::Signal(int sig) {
    if (!status_) kill(pid_, sig);
}

// The child is looked at before the clock, so even a zero timeout notices one that has ended. A
// timeout leaves the child running.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

int RunCommand(const std::vector<std::string>& args, std::string* output,
               const std::map<std::string, std::string>& env) {
    // Declared before the process, so it is destroyed after it: a command that overran the limit
    // is killed before its output folder goes.
    TempDir dir;
    Process::Options options;
    options.args = args;
    options.env = env;
    options.stdoutFile = dir / "out";
    options.stderrFile = dir / "out";
    Process p(options);
    auto code = p.Wait(std::chrono::minutes(5));
    if (output) *output = ReadFile(dir / "out");
    // -1 stands for a command still running after five minutes; output then holds what it had
    // written so far.
    return code.value_or(-1);
}

Process::Options ConsoleServiceOptions(const std::filesystem::path& program, const std::filesystem::path& dataDir,
                                       std::uint16_t controlPort, std::chrono::milliseconds interval) {
    Process::Options o;
    o.args = {program.string(), "/console"};
    o.env = {{"CORVANE_REGISTRY", (dataDir / "registry.db").string()},
             {"CORVANE_EVENT_LOG", (dataDir / "events").string()},
             {"CORVANE_CONTROL_PORT", std::to_string(controlPort)},
             {"CORVANE_CHECK_INTERVAL_MS", std::to_string(interval.count())},
             {"LC_ALL", "C"}};
    // Under systemd the tests may inherit this variable, and the service would then report to the
    // socket of the unit they run in.
    o.unsetEnv = {"NOTIFY_SOCKET"};
    o.stdoutFile = dataDir / "stdout";
    o.stderrFile = dataDir / "stderr";
    return o;
}

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last bracket is the right one, since the name may hold brackets too. Two characters
    // further on starts field 3, the process state.
    const std::size_t pos = stat.rfind(')');  // the command name may hold blanks
    if (pos == std::string::npos) return 0;
    std::istringstream fields(stat.substr(pos + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // i is the field number as /proc counts them: 14 is user time, 15 system time, both in clock
    // ticks. At 100 ticks a second, 150 and 50 make 2.0 seconds.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::uint16_t FreeLoopbackPort() { return AllocateTestPort(); }

// Each try makes a real connection and closes it at once, so the server sees a client that sends
// nothing.
bool WaitForPort(std::uint16_t port, std::chrono::milliseconds timeout) {
    return WaitUntil(
        [port] {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(port);
            bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            close(fd);
            return ok;
        },
        timeout);
}

// The condition is tested before the deadline, so it runs at least once. A slow condition is not
// interrupted and can carry the wait past the timeout.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the setenv below may invalidate the pointer from getenv. The
    // name is kept only as a pointer and must outlive the object.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
    tzset();
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
    tzset();
}

std::tm CalendarTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm works out the week day in UTC, whatever TZ says, but also normalizes its argument;
    // the copy keeps the caller's fields as given. For 29 February 2024 tm_year is 124, tm_mon 1
    // and tm_wday 4, a Thursday.
    std::tm copy = t;
    timegm(&copy);
    t.tm_wday = copy.tm_wday;
    return t;
}

std::vector<std::string> SaveSettingsValueNames() {
    std::vector<std::string> names;
    // Lines count from 1, and each one up to ValueLineCount must have a row, since the result is
    // dereferenced.
    for (int j = 1; j <= ValueLineCount(SettingsList::SaveSettings); ++j)
        names.emplace_back(RowAtLine(SettingsList::SaveSettings, j)->registryValue);
    return names;
}

}  // namespace corvane::test
