#include "service/control_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/control_framing.h"
#include "common/errors.h"
#include "platform/peer_credentials.h"
#include "service/command_failure_log.h"
#include "service/control_request.h"
#include "service/named_settings.h"

namespace corvane {

namespace {

constexpr int kOutOfDescriptorsPauseMs = 50;

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);  // best effort: the old limit still works, only lower
    }
}

// Commands answered from the record in memory; every other one may wait on the hive (a save
// waits up to its busy time-out when another process holds the hive) or on the network.
bool AnsweredFromMemory(ControlCommand command) {
    switch (command) {
        case ControlCommand::GetSettings:
        case ControlCommand::UpdateStatus:
        case ControlCommand::GetCellularProviders:
        case ControlCommand::GetPublicIPv6:
        case ControlCommand::GetNamedSettings:
        case ControlCommand::Unknown:
            return true;
        case ControlCommand::SaveSettings:
        case ControlCommand::SaveSettingsChecked:
        case ControlCommand::SaveNamedSettings:
            return false;
    }
    return false;
}

// Threads that serve in turn: more than the cores only switch between them.
std::size_t BusyServerThreads() {
    const std::size_t cores = std::max(2u, std::thread::hardware_concurrency());
    return std::min(cores, kMostServerThreads);
}

bool PeerGone(int err) { return err == ECONNRESET || err == EPIPE || err == ENOTCONN || err == ESHUTDOWN; }

// Bytes of a non-blocking connection: what has arrived, or NoDataYet.
class NonBlockingSource : public control::ByteSource {
public:
    explicit NonBlockingSource(int fd) : fd_(fd) {}
    std::size_t Read(char* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) throw control::NoDataYet{};
            if (PeerGone(errno)) throw ControlClosedError(control::SystemMessage("The control connection was closed", errno));
            throw ControlError(control::SystemMessage("Reading from the control connection failed", errno));
        }
    }

private:
    int fd_;
};

// Whether a read would find bytes or an end now.
bool Readable(int fd) {
    char probe;
    const ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// An error text as one line of a reply: line breaks become blanks, and it is cut to the limit.
std::string ReplyLine(std::string_view text) {
    std::string line(text.substr(0, control::kMaxLineBytes - 1));
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line;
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
    };

    Impl(ServiceContext& context, std::uint16_t port) : context(context), port(port) {}

    void Start();
    void AcceptRequests();
    void Stop();
    void ThreadMain();
    void Grow(std::size_t limit);
    void AcceptOne(PeerUidLookup& lookup);
    void Resume(Connection* connection);
    void Serve(std::unique_ptr<Connection> connection);
    void Park(std::unique_ptr<Connection> connection, std::uint32_t events);
    bool Watch(Connection& connection, std::uint32_t events);
    void RearmListener();
    std::string TCPServerExecute(Connection& connection);

    ServiceContext& context;
    const std::uint16_t port;
    sockaddr_in local{};

    UniqueFd listenFd;
    UniqueFd epollFd;
    UniqueFd wakeFd;  // eventfd that tells every thread to stop; never drained

    AdministratorCache administrators;
    CommandFailureLog failures;

    mutable std::mutex mutex;
    bool stopping = false;
    bool accepting = false;  // AcceptRequests was called; survives Stop and Start
    std::vector<std::thread> threads;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> waiting;  // not on any thread
    std::vector<Connection*> early;  // of those, the ones held until AcceptRequests
    std::atomic<std::size_t> threadCount{0};
    std::atomic<std::size_t> idle{0};
    std::atomic<std::size_t> open{0};
    const std::size_t busyThreads = BusyServerThreads();
};

void ControlServer::Impl::Start() {
    if (listenFd) return;
    RaiseOpenFileLimit();
    const std::string endpoint = std::string(control::kLoopbackAddress) + ":" + std::to_string(port);

    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    epoll_event wakeEvent{};
    wakeEvent.events = EPOLLIN;  // level-triggered: one signal wakes every thread
    wakeEvent.data.ptr = &wakeFd;
    // One thread at a time takes the listener; it re-arms it right after its accept.
    epoll_event listenEvent{};
    listenEvent.events = EPOLLIN | EPOLLONESHOT;
    listenEvent.data.ptr = &listenFd;
    if (!epoll || !wake || epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, wake.Get(), &wakeEvent) != 0 ||
        epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, fd.Get(), &listenEvent) != 0) {
        throw CorvaneError(control::SystemMessage("Could not start the control server", errno));
    }

    {
        std::lock_guard lock(mutex);
        stopping = false;
    }
    listenFd = std::move(fd);
    epollFd = std::move(epoll);
    wakeFd = std::move(wake);
    try {
        std::lock_guard lock(mutex);
        threads.emplace_back(&Impl::ThreadMain, this);
        ++threadCount;
    } catch (const std::system_error& e) {
        listenFd.Reset();
        epollFd.Reset();
        wakeFd.Reset();
        throw CorvaneError(std::string("Could not start the control server: ") + e.what());
    }
}

void ControlServer::Impl::AcceptRequests() {
    std::lock_guard lock(mutex);
    accepting = true;
    for (Connection* connection : early) {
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
    const std::uint64_t one = 1;
    while (write(wakeFd.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    for (auto& thread : all) thread.join();
    threadCount = 0;
    {
        std::lock_guard lock(mutex);
        early.clear();
        waiting.clear();  // closes every connection left
    }
    listenFd.Reset();
    epollFd.Reset();
    wakeFd.Reset();
}

void ControlServer::Impl::ThreadMain() {
    PeerUidLookup lookup;  // this thread's netlink socket
    for (;;) {
        epoll_event event{};
        ++idle;
        const int n = epoll_wait(epollFd.Get(), &event, 1, -1);
        const bool wasLastIdle = idle.fetch_sub(1) == 1;
        if (n < 0 && errno != EINTR) return;
        if (n <= 0) continue;
        if (event.data.ptr == &wakeFd) return;
        if (wasLastIdle) Grow(busyThreads);
        if (event.data.ptr == &listenFd) AcceptOne(lookup);
        else Resume(static_cast<Connection*>(event.data.ptr));
    }
}

void ControlServer::Impl::Grow(std::size_t limit) {
    if (threadCount >= limit) return;
    std::lock_guard lock(mutex);
    if (stopping || threads.size() >= limit) return;
    try {
        threads.emplace_back(&Impl::ThreadMain, this);
        ++threadCount;
    } catch (const std::system_error&) {
        // No thread to be had: the threads there are go on serving.
    }
}

void ControlServer::Impl::RearmListener() {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenFd;
    epoll_ctl(epollFd.Get(), EPOLL_CTL_MOD, listenFd.Get(), &event);
}

void ControlServer::Impl::AcceptOne(PeerUidLookup& lookup) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    UniqueFd fd(accept4(listenFd.Get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
        // The connection stays queued; wait a little for descriptors to come back rather than
        // spin on a listener that stays readable.
        pollfd wake{wakeFd.Get(), POLLIN, 0};
        poll(&wake, 1, kOutOfDescriptorsPauseMs);
    }
    RearmListener();
    if (!fd) return;  // EAGAIN, ECONNABORTED, EINTR, ...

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
            return;
        }
    }
    Serve(std::move(connection));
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
    Serve(std::move(connection));
}

void ControlServer::Impl::Serve(std::unique_ptr<Connection> connection) {
    Connection& c = *connection;
    try {
        if (!c.handled) {
            // A new connection's request is seldom in yet; waiting for it costs an exception
            // otherwise, and exceptions thrown by several threads at once queue on the unwinder.
            if (!c.inEpoll && !Readable(c.fd.Get())) {
                Park(std::move(connection), EPOLLIN);
                return;
            }
            c.request.Continue();
            // A command that may wait leaves a thread behind for the others.
            if (!AnsweredFromMemory(c.request.Request().command) && idle == 0) Grow(kMostServerThreads);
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
    } catch (const control::NoDataYet&) {
        Park(std::move(connection), EPOLLIN);
        return;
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
    // Kept before it is watched: another thread may take its event at once, and waits for
    // this lock to find it.
    std::lock_guard lock(mutex);
    if (stopping) return;
    waiting.emplace(raw, std::move(connection));
    if (!Watch(*raw, events)) waiting.erase(raw);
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
                ApplySettingsList(context.settings, context.Storage(), request.list);
                return control::EncodeCountedList({"1", std::string(kSavedAnswer)});
            case ControlCommand::GetNamedSettings:
                return control::EncodeCountedList(BuildNamedSettingsList(context.Storage()));
            case ControlCommand::SaveNamedSettings:
                ApplyNamedSettingsList(context.Storage(), request.list);
                return control::EncodeCountedList({"1", std::string(kSavedAnswer)});
            case ControlCommand::Unknown:
                return {};
        }
    } catch (const std::exception& e) {
        failures.Report(ReasonOf(e), connection.uid, CommandWord(request.command), e.what());
        // The answered saves tell their client why; every other command is closed without a reply.
        if (request.command == ControlCommand::SaveSettingsChecked ||
            request.command == ControlCommand::SaveNamedSettings) {
            return control::EncodeCountedList({"1", ReplyLine(e.what())});
        }
        throw;
    }
    return {};
}

ControlServer::ControlServer(ServiceContext& context, std::uint16_t port)
    : impl_(std::make_unique<Impl>(context, port)) {}

ControlServer::~ControlServer() { Stop(); }

void ControlServer::Start() { impl_->Start(); }

void ControlServer::AcceptRequests() { impl_->AcceptRequests(); }

void ControlServer::Stop() { impl_->Stop(); }

std::size_t ControlServer::Threads() const { return impl_->threadCount; }

std::size_t ControlServer::OpenConnections() const { return impl_->open; }

}  // namespace corvane
