/*
 * Runs one request at a time through a child process joined to the service by a socket pair.
 * Exchange holds the mutex throughout, starts the child when pid_ is 0, sends the request and
 * waits for the reply in short polls that watch the deadline and the stop token. End closes the
 * socket, reaps the child and sets pid_ back to 0, so the next request starts a new one. Start and
 * End take no lock themselves; their callers hold it.
 */
#include "service/network_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "core/program_paths.h"
#include "platform/event_log.h"
#include "platform/systemd_unit.h"

extern char** environ;

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

std::string Describe(int status) {
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "it was ended by signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

}  // namespace

NetworkHelper::NetworkHelper(std::filesystem::path program) : program_(std::move(program)) {}

NetworkHelper::~NetworkHelper() {
    std::lock_guard lock(mutex_);
    End(std::chrono::milliseconds(500));
}

std::filesystem::path NetworkHelper::DefaultProgram() {
    std::filesystem::path beside = ProgramDirectory() / "CorvaneHelper";
#ifdef CORVANE_HELPER_BUILD_DIR
    // Tests run copies of the service from folders of their own; the build's helper serves them.
    if (!std::filesystem::exists(beside)) return std::filesystem::path(CORVANE_HELPER_BUILD_DIR) / "CorvaneHelper";
#endif
    return beside;
}

// Blocks while an exchange is in progress, since Exchange keeps the same mutex until it ends.
pid_t NetworkHelper::Running() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

std::string NetworkHelper::LastEnd() const {
    std::lock_guard lock(mutex_);
    return lastEnd_;
}

void NetworkHelper::Start() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw CorvaneError(std::string("The network helper cannot be started: ") + std::strerror(errno));
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    // dup2 onto itself would keep close-on-exec.
    if (theirs.Get() == helper::kHelperSocket) theirs = UniqueFd(::fcntl(theirs.Get(), F_DUPFD_CLOEXEC, 10));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.Get(), helper::kHelperSocket);
    // The child keeps no descriptor above the helper socket, whatever else the service has open.
    posix_spawn_file_actions_addclosefrom_np(&actions, helper::kHelperSocket + 1);
    const std::string path = program_.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw CorvaneError("The network helper " + path + " cannot be started: " + std::strerror(rc));
    // Set only after a successful spawn: a failed start leaves pid_ at 0, and the next request
    // tries again.
    pid_ = pid;
    socket_ = std::move(ours);
}

std::string NetworkHelper::End(std::chrono::milliseconds grace) {
    // Closed before the wait, so a helper reading its socket sees the end of the stream and can
    // leave by itself.
    socket_.Reset();
    if (pid_ == 0) return "it was not running";
    int status = 0;
    const auto until = Clock::now() + grace;
    pid_t done = 0;
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A grace of zero still makes one waitpid call, so a helper already dead is described by its
    // own status, not by the kill.
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = 0;
    lastEnd_ = Describe(status);
    return lastEnd_;
}

helper::Message NetworkHelper::Exchange(const helper::Message& request, std::chrono::milliseconds timeout,
                                        std::stop_token stop) {
    // Counted before the lock, so the exchange holding it can see the queue: with one request
    // waiting it leaves the helper running, and that request finds pid_ set and skips Start.
    ++waiting_;
    std::unique_lock lock(mutex_);
    --waiting_;
    const std::string kind(helper::KindName(request.kind));
    const auto fail = [&](const std::string& why) {
        const std::string text = "The network helper failed during a " + kind + ": " + why;
        WriteEventLog(kServiceName, EventType::Error, text);
        return NetworkHelperFailure(text);
    };
    // Starts once the lock is held, so time spent queued does not use up the timeout.
    const auto deadline = Clock::now() + timeout;
    helper::Message reply;
    try {
        if (stop.stop_requested()) throw NetworkHelperStopped("The exchange was abandoned: a stop was requested.");
        if (pid_ == 0) Start();
        helper::WriteMessage(socket_.Get(), request);
        const auto wait = [&] {
            for (;;) {
                if (stop.stop_requested()) {
                    End({});
                    throw NetworkHelperStopped("The exchange was abandoned: a stop was requested.");
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    throw fail("no answer within " + std::to_string(timeout.count()) + " ms; " + End({}));
                pollfd p{socket_.Get(), POLLIN, 0};
                // At most 200 ms per poll, so a stop is noticed soon: with 1500 ms left it waits
                // 200, with 150 left 150. A hang-up also makes poll return above 0 and is left to
                // the read.
                const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
                if (n > 0) return;
            }
        };
        if (!helper::ReadMessage(socket_.Get(), reply, wait)) throw fail(End(std::chrono::milliseconds(1000)));
    } catch (const NetworkHelperFailure&) {
        // Already logged by fail; the last handler would log it a second time.
        throw;
    } catch (const NetworkHelperStopped&) {
        throw;
    } catch (const std::exception& e) {
        // The text says how the helper ended; the reading error only that it did.
        throw fail(pid_ != 0 ? End(std::chrono::milliseconds(1000)) : std::string(e.what()));
    }
    if (waiting_ == 0) End(std::chrono::milliseconds(1000));
    return reply;
}

NetworkHelper& ServiceNetworkHelper() {
    static NetworkHelper helper;
    return helper;
}

}  // namespace corvane
