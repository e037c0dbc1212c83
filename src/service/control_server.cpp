#include "service/control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <ctime>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/history_log_reader.h"
#include "core/program_paths.h"
#include "platform/event_signal.h"
#include "platform/peer_credentials.h"
#include "protocol/control_framing.h"
#include "service/command_failure_log.h"
#include "service/control_request.h"
#include "service/dns_commands.h"
#include "service/named_settings.h"
#include "service/health_checks.h"
#include "service/push_targets.h"

namespace corvane {

namespace {

constexpr int kOutOfDescriptorsPauseMs = 50;

using Clock = std::chrono::steady_clock;

// How often the connections that wait are checked against their time: a fraction of the
// time, so a connection is closed at most a quarter late, but never busier than 20 a second.
std::chrono::milliseconds SweepPeriod(std::chrono::milliseconds timeout) {
    return std::clamp(timeout / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
}

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);  // best effort: the old limit still works, only lower
    }
}

// Threads that serve in turn: more than the cores only switch between them.
std::size_t BusyServerThreads() {
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    return std::min(cores, kMostServerThreads);
}

// Bytes of a non-blocking connection: what has arrived, or kNothingYet.
class NonBlockingSource : public control::ByteSource {
public:
    explicit NonBlockingSource(int fd) : fd_(fd) {}

    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EAGAIN || errno == EWOULDBLOCK) return control::kNothingYet;
            if (errno != EINTR) control::ThrowReadError(errno);
        }
    }

private:
    int fd_;
};

// A reload waits for the check that runs (its lookups have their own time-outs) before it reads.
constexpr std::chrono::seconds kReloadPatience{60};

void WaitForReload(ServiceContext& context) {
    if (!context.requestReload) throw CorvaneError("The service is not running yet.");
    std::future<void> done = context.requestReload();
    if (done.wait_for(kReloadPatience) != std::future_status::ready)
        throw CorvaneError("The settings were not reloaded within 60 seconds.");
    try {
        done.get();
    } catch (const std::future_error&) {
        throw CorvaneError("The service stopped before it reloaded the settings.");
    }
}

}  // namespace

struct ControlServer::Impl {
    // One accepted connection of a peer that may be served, from its accept to its close.
    struct Connection {
        Connection(std::atomic<std::size_t>& open, UniqueFd socket, uid_t uid)
            : open(open), fd(std::move(socket)), uid(uid) {
            ++open;
        }
        ~Connection() { --open; }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        std::atomic<std::size_t>& open;
        UniqueFd fd;
        const uid_t uid;
        NonBlockingSource source{fd.Get()};
        control::LineReader reader{source};
        ControlRequestReader request{reader};
        bool handled = false;  // the request was carried out; what is left is the reply
        std::string reply;
        std::size_t sent = 0;
        bool inEpoll = false;
        // Closed if still waiting then; set once requests are served (under the mutex).
        Clock::time_point deadline = Clock::time_point::max();
    };

    // The two kinds of server thread, each with its own count of threads and of idle ones.
    struct Pool {
        std::atomic<std::size_t> threads{0};
        std::atomic<std::size_t> idle{0};
    };

    Impl(ServiceContext& context, std::uint16_t port, std::chrono::milliseconds timeout)
        : context(context), port(port), timeout(timeout) {}

    void Start();
    UniqueFd BindOwn(const std::string& endpoint);
    UniqueFd TakeInherited(const std::string& endpoint);
    void AcceptRequests();
    void Stop();
    void AcceptorMain();
    void WaiterMain();
    bool Grow(Pool& pool, std::size_t limit);
    void PauseForDescriptors();
    void Admit(PeerUidLookup& lookup, UniqueFd fd, const sockaddr_in& peer);
    void Resume(Connection* connection);
    void Serve(std::unique_ptr<Connection> connection, Pool& pool);
    void Park(std::unique_ptr<Connection> connection, std::uint32_t events);
    void ArmSweep(bool on);
    void Sweep();
    bool Watch(Connection& connection, std::uint32_t events);
    std::string TCPServerExecute(Connection& connection);

    ServiceContext& context;
    const std::uint16_t port;
    const std::chrono::milliseconds timeout;
    sockaddr_in local{};

    UniqueFd inherited;  // the listener passed by the service manager, if any
    UniqueFd listenFd;   // non-blocking; the acceptors sleep in epoll_wait(2) on it
    UniqueFd epollFd;   // connections that wait for their request or for room for their reply
    std::optional<EventSignal> wake;  // tells every waiter to stop; never drained
    UniqueFd sweepFd;   // timerfd that wakes a waiter to close the connections past their time
    bool sweepArmed = false;  // under mutex; only while connections wait

    AdministratorCache administrators;
    CommandFailureLog failures;

    mutable std::mutex mutex;
    std::atomic<bool> stopping{false};  // written under mutex
    bool accepting = false;  // AcceptRequests was called; survives Stop and Start
    std::vector<std::thread> threads;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> waiting;  // not on any thread
    std::vector<Connection*> early;  // of those, the ones held until AcceptRequests
    Pool acceptors;
    Pool waiters;
    std::atomic<std::size_t> open{0};
    const std::size_t busyThreads = BusyServerThreads();
};

UniqueFd ControlServer::Impl::BindOwn(const std::string& endpoint) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) throw CorvaneError(control::SystemMessage("Could not create socket", errno));
    // Lets a restarted service bind while connections of its previous run linger in TIME_WAIT;
    // a port with another listener on it still fails to bind.
    const int one = 1;
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0) {
        throw CorvaneError(control::SystemMessage("Could not bind socket " + endpoint, errno));
    }
    if (listen(fd.Get(), control::kListenBacklog) < 0) {
        throw CorvaneError(control::SystemMessage("Could not listen on socket " + endpoint, errno));
    }
    return fd;
}

// A copy of the listener the service manager passed, which keeps its own for the next run.
UniqueFd ControlServer::Impl::TakeInherited(const std::string& endpoint) {
    UniqueFd fd(fcntl(inherited.Get(), F_DUPFD_CLOEXEC, 3));
    if (!fd) throw CorvaneError(control::SystemMessage("Could not take socket " + endpoint, errno));
    socklen_t length = sizeof local;
    if (getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length) < 0) {
        throw CorvaneError(control::SystemMessage("Could not take socket " + endpoint, errno));
    }
    return fd;
}

void ControlServer::Impl::Start() {
    if (listenFd) return;
    RaiseOpenFileLimit();
    const std::string endpoint = std::string(control::kLoopbackAddress) + ":" + std::to_string(port);

    UniqueFd fd = inherited ? TakeInherited(endpoint) : BindOwn(endpoint);
    // The acceptors wait in epoll_wait(2) beside the stop signal: shutting a listener down to
    // wake them would also end a socket the service manager holds for the next run.
    const int flags = fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) < 0) {
        throw CorvaneError(control::SystemMessage("Could not prepare socket " + endpoint, errno));
    }
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    std::optional<EventSignal> signal;
    try {
        signal.emplace();
    } catch (const std::system_error& e) {
        throw CorvaneError(control::SystemMessage("Could not start the control server", e.code().value()));
    }
    UniqueFd sweep(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;  // level-triggered: one signal wakes every waiter
    wakeEvent.data.ptr = &wake;
    epoll_event sweepEvent{};
    sweepEvent.events = EPOLLIN;
    sweepEvent.data.ptr = &sweepFd;
    if (!epoll || !sweep || epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, signal->Fd(), &wakeEvent) != 0 ||
        epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, sweep.Get(), &sweepEvent) != 0) {
        throw CorvaneError(control::SystemMessage("Could not start the control server", errno));
    }

    {
        std::lock_guard lock(mutex);
        stopping = false;
    }
    listenFd = std::move(fd);
    epollFd = std::move(epoll);
    wake = std::move(signal);
    sweepFd = std::move(sweep);
    sweepArmed = false;
    if (!Grow(acceptors, 1) || !Grow(waiters, 1)) {
        Stop();
        throw CorvaneError("Could not start the control server: no thread could be created");
    }
}

void ControlServer::Impl::AcceptRequests() {
    std::lock_guard lock(mutex);
    accepting = true;
    const Clock::time_point deadline = Clock::now() + timeout;
    for (Connection* connection : early) {
        connection->deadline = deadline;
        // Its request may well be in already; then the event comes at once.
        if (!Watch(*connection, EPOLLIN)) waiting.erase(connection);
    }
    early.clear();
}

void ControlServer::Impl::Stop() {
    if (!listenFd) return;
    std::vector<std::thread> all;
    {
        std::lock_guard lock(mutex);
        stopping = true;  // no thread is added from now on
        all.swap(threads);
    }
    wake->Signal();  // every acceptor and every waiter wakes
    for (auto& thread : all) thread.join();
    acceptors.threads = 0;
    waiters.threads = 0;
    {
        std::lock_guard lock(mutex);
        early.clear();
        waiting.clear();  // closes every connection left
    }
    listenFd.Reset();
    epollFd.Reset();
    wake.reset();
    sweepFd.Reset();
}

// An acceptor sleeps in epoll_wait(2) on the listener (exclusively: the kernel wakes one per
// connection) and on the stop signal, and serves what it accepted itself.
void ControlServer::Impl::AcceptorMain() {
    PeerUidLookup lookup;  // this thread's netlink socket
    UniqueFd ready;        // this thread's epoll set: the listener and the stop signal
    const auto arm = [&] {
        if (ready) return true;
        UniqueFd set(epoll_create1(EPOLL_CLOEXEC));
        epoll_event listenEvent{};
        listenEvent.events = EPOLLIN | EPOLLEXCLUSIVE;
        listenEvent.data.fd = listenFd.Get();
        epoll_event wakeEvent{};
        wakeEvent.events = EPOLLIN;
        wakeEvent.data.fd = wake->Fd();
        if (!set || epoll_ctl(set.Get(), EPOLL_CTL_ADD, listenFd.Get(), &listenEvent) != 0 ||
            epoll_ctl(set.Get(), EPOLL_CTL_ADD, wake->Fd(), &wakeEvent) != 0) {
            return false;
        }
        ready = std::move(set);
        return true;
    };
    for (;;) {
        // Out of descriptors, a connection taken now could not be checked and would be lost;
        // left in the backlog, it is served once one comes back.
        if (!lookup.Open() || !arm()) {
            if (stopping) return;
            PauseForDescriptors();
            continue;
        }
        ++acceptors.idle;
        epoll_event event{};
        const int n = epoll_wait(ready.Get(), &event, 1, -1);
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        UniqueFd fd;
        int error = EAGAIN;
        if (n > 0 && event.data.fd == listenFd.Get() && !stopping) {
            fd.Reset(accept4(listenFd.Get(), reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK));
            error = errno;
        }
        const bool wasLastIdle = acceptors.idle.fetch_sub(1) == 1;
        if (stopping) return;
        if (!fd) {
            // A failed connection (ECONNABORTED and the network errors accept reports) leaves
            // the queue; a lack of descriptors or memory leaves it there, so wait a little
            // for them rather than spin on it.
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EINVAL ||
                error == EBADF) {
                PauseForDescriptors();
            }
            continue;
        }
        if (wasLastIdle) Grow(acceptors, busyThreads);
        Admit(lookup, std::move(fd), peer);
    }
}

// A waiter sleeps in epoll_wait(2) for the connections that wait for more of their request or
// for room for their reply.
void ControlServer::Impl::WaiterMain() {
    for (;;) {
        epoll_event event{};
        ++waiters.idle;
        const int n = epoll_wait(epollFd.Get(), &event, 1, -1);
        waiters.idle.fetch_sub(1);
        if (n < 0 && errno != EINTR) return;
        if (n <= 0) continue;
        if (event.data.ptr == &wake) return;
        if (event.data.ptr == &sweepFd) {
            std::uint64_t expirations = 0;
            // Another waiter may have taken this tick already.
            if (read(sweepFd.Get(), &expirations, sizeof expirations) == sizeof expirations) Sweep();
            continue;
        }
        Resume(static_cast<Connection*>(event.data.ptr));
    }
}

bool ControlServer::Impl::Grow(Pool& pool, std::size_t limit) {
    if (pool.threads >= limit) return false;
    std::lock_guard lock(mutex);
    if (stopping || pool.threads >= limit || threads.size() >= kMostServerThreads) return false;
    try {
        threads.emplace_back(&pool == &acceptors ? &Impl::AcceptorMain : &Impl::WaiterMain, this);
        ++pool.threads;
        return true;
    } catch (const std::system_error&) {
        return false;  // no thread to be had: the threads there are go on serving
    }
}

void ControlServer::Impl::PauseForDescriptors() {
    pollfd woken{wake->Fd(), POLLIN, 0};
    poll(&woken, 1, kOutOfDescriptorsPauseMs);
}

void ControlServer::Impl::Admit(PeerUidLookup& lookup, UniqueFd fd, const sockaddr_in& peer) {
    const std::optional<uid_t> uid = lookup.PeerUid(local, peer);
    if (!uid || !administrators.MayAdminister(*uid)) {
        // Closed before anything is read. A peer the kernel no longer knows has closed its
        // socket already; only a refused user is worth an entry.
        if (uid) failures.Report(FailureReason::RefusedPeer, uid, {}, {});
        return;
    }
    auto connection = std::make_unique<Connection>(open, std::move(fd), *uid);
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        if (!accepting) {
            early.push_back(connection.get());
            waiting.emplace(connection.get(), std::move(connection));
            ArmSweep(true);
            return;
        }
        connection->deadline = Clock::now() + timeout;
    }
    Serve(std::move(connection), acceptors);
}

void ControlServer::Impl::Resume(Connection* raw) {
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex);
        const auto found = waiting.find(raw);
        if (found == waiting.end()) return;
        connection = std::move(found->second);
        waiting.erase(found);
    }
    Serve(std::move(connection), waiters);
}

void ControlServer::Impl::Serve(std::unique_ptr<Connection> connection, Pool& pool) {
    Connection& c = *connection;
    try {
        if (!c.handled) {
            // A request seldom arrives before its connection is accepted: then it waits.
            bool whole = false;
            try {
                whole = c.request.Continue();
            } catch (const ControlMalformedError& e) {
                failures.Report(FailureReason::Malformed, c.uid, {}, e.what());
                return;
            }
            if (!whole) {
                Park(std::move(connection), EPOLLIN);
                return;
            }
            // A command that may wait leaves a thread behind for the others.
            if (!AnsweredFromMemory(c.request.Request().command) && pool.idle == 0) Grow(pool, kMostServerThreads);
            c.handled = true;
            c.reply = TCPServerExecute(c);
        }
        while (c.sent < c.reply.size()) {
            const ssize_t n = ::send(c.fd.Get(), c.reply.data() + c.sent, c.reply.size() - c.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                c.sent += static_cast<std::size_t>(n);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                Park(std::move(connection), EPOLLOUT);
                return;
            } else if (errno != EINTR) {
                return;  // the peer is gone
            }
        }
    } catch (...) {
        // Any failure ends this connection only; what was applied before it stays applied.
        return;
    }
    // Handled and answered: the connection closes here.
}

bool ControlServer::Impl::Watch(Connection& connection, std::uint32_t events) {
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = &connection;
    if (epoll_ctl(epollFd.Get(), connection.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, connection.fd.Get(), &event) != 0) {
        return false;
    }
    connection.inEpoll = true;
    return true;
}

void ControlServer::Impl::Park(std::unique_ptr<Connection> connection, std::uint32_t events) {
    Connection* raw = connection.get();
    // Kept before it is watched: a waiter may take its event at once, and waits for this
    // lock to find it.
    std::lock_guard lock(mutex);
    if (stopping) return;
    waiting.emplace(raw, std::move(connection));
    if (!Watch(*raw, events)) waiting.erase(raw);
    ArmSweep(!waiting.empty());
}

// Called with the mutex held.
void ControlServer::Impl::ArmSweep(bool on) {
    if (on == sweepArmed) return;
    itimerspec spec{};
    if (on) {
        const auto period = SweepPeriod(timeout);
        spec.it_interval.tv_sec = static_cast<time_t>(period.count() / 1000);
        spec.it_interval.tv_nsec = static_cast<long>(period.count() % 1000) * 1000000L;
        spec.it_value = spec.it_interval;
    }
    if (timerfd_settime(sweepFd.Get(), 0, &spec, nullptr) == 0) sweepArmed = on;
}

// Closes the connections still waiting for their request or for their reply to be read at
// their deadline: an idle or slow client holds a descriptor and memory, never for long.
void ControlServer::Impl::Sweep() {
    std::vector<std::unique_ptr<Connection>> late;
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        const Clock::time_point now = Clock::now();
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->second->deadline <= now) {
                late.push_back(std::move(it->second));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        ArmSweep(!waiting.empty());
    }
    const std::string limit = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
    for (const auto& connection : late) {
        failures.Report(FailureReason::TimedOut, connection->uid, {},
                        connection->handled ? "its reply was not read within " + limit + " s"
                                            : "its request did not arrive within " + limit + " s");
    }
}

std::string ControlServer::Impl::TCPServerExecute(Connection& connection) {
    const ControlRequest& request = connection.request.Request();
    try {
        switch (request.command) {
            case ControlCommand::GetSettings:
                return control::EncodeCountedList(BuildSettingsList(context.settings));
            case ControlCommand::UpdateStatus:
                return control::EncodeCountedList(BuildStatusList(context.settings));
            case ControlCommand::GetCellularProviders:
                return control::EncodeCountedList(context.providers.ProviderList());
            case ControlCommand::SaveSettings:
                ApplySettingsList(context.settings, context.Storage(), request.list);
                return {};
            case ControlCommand::GetPublicIPv6:
                return control::EncodeCountedList(BuildPublicIPv6List(context.settings));
            case ControlCommand::SaveSettingsChecked:
                ApplyCheckedSettingsList(context.settings, context.Storage(), request.list,
                                         {.providerCount = context.providers.Count()});
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::GetNamedSettings:
                return control::EncodeCountedList(BuildNamedSettingsList(context.Storage()));
            case ControlCommand::SaveNamedSettings:
                ApplyNamedSettingsList(context.Storage(), request.list);
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::ListNotifyTargets:
                return control::EncodeCountedList(ListNotifyTargetsReply(context.Storage()));
            case ControlCommand::AddNotifyTarget:
                AddNotifyTarget(context.Storage(), ListAt(request.list, 1));
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::RemoveNotifyTarget:
                RemoveNotifyTarget(context.Storage(), ListAt(request.list, 1));
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::SetHealthCheckURL:
                SetHealthCheckURL(context.Storage(), ListAt(request.list, 1));
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::TestNotifyTargets:
                return control::EncodeCountedList(TestNotifyTargetsReply(context, ListAt(request.list, 1)));
            case ControlCommand::TestHealthCheck:
                return control::EncodeCountedList(TestHealthCheckReply(context));
            case ControlCommand::GetDnsEntries:
                return control::EncodeCountedList(BuildDnsEntryList(context));
            case ControlCommand::SaveDnsEntry:
                ApplyDnsEntryRequest(context, request.list);
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::GetHistoryLog:
                return control::EncodeCountedList(HistoryLogReply(LogFilePath()));
            case ControlCommand::ClearHistoryLog:
                DeleteLogFile(LogFilePath());
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::CheckNow: {
                const CheckRun run = context.checks.RunOrJoin(CheckTrigger::CheckNow);
                LogCheckError(run);
                CheckStatus status = context.checks.Status(std::time(nullptr));
                status.last = run.report;
                status.reachability = context.metrics.Read().reachability;
                return control::EncodeCountedList(CheckStatusList(status));
            }
            case ControlCommand::GetLastCheck: {
                CheckStatus status = context.checks.Status(std::time(nullptr));
                status.reachability = context.metrics.Read().reachability;
                return control::EncodeCountedList(CheckStatusList(status));
            }
            case ControlCommand::GetAlertResults:
                return control::EncodeCountedList(NamedValueList(context.alertResults.Reply()));
            case ControlCommand::ReloadSettings:
                WaitForReload(context);
                return control::EncodeCountedList(SaveAnswer(std::nullopt));
            case ControlCommand::Unknown:
                failures.Report(FailureReason::UnknownCommand, connection.uid, {}, request.unknownWord);
                return {};
        }
    } catch (const std::exception& e) {
        failures.Report(ReasonOf(e), connection.uid, CommandWord(request.command), e.what());
        // The answered commands tell their client why; every other one is closed without a reply.
        if (AnswersItsError(request.command)) return control::EncodeCountedList(SaveAnswer(e.what()));
        throw;
    }
    return {};
}

ControlServer::ControlServer(ServiceContext& context, std::uint16_t port, std::chrono::milliseconds timeout)
    : impl_(std::make_unique<Impl>(context, port, timeout)) {}

void ControlServer::UseListeningSocket(UniqueFd listener) { impl_->inherited = std::move(listener); }

ControlServer::~ControlServer() { Stop(); }

void ControlServer::Start() { impl_->Start(); }

void ControlServer::AcceptRequests() { impl_->AcceptRequests(); }

void ControlServer::Stop() { impl_->Stop(); }

std::size_t ControlServer::Threads() const { return impl_->acceptors.threads + impl_->waiters.threads; }

std::size_t ControlServer::OpenConnections() const { return impl_->open; }

}  // namespace corvane
