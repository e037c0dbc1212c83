#include "service/control_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/control_framing.h"
#include "common/errors.h"
#include "platform/peer_credentials.h"
#include "service/control_request.h"

namespace corvane {

namespace {

using control::SocketFd;

constexpr std::size_t kIdleWorkersKept = 4;
constexpr auto kIdleWorkerTimeout = std::chrono::seconds(2);
constexpr int kReapIntervalMs = 1000;
constexpr int kAcceptBurst = 64;
constexpr int kOutOfDescriptorsPauseMs = 50;

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);  // best effort: the old limit still works, only lower
    }
}

}  // namespace

struct ControlServer::Impl {
    struct Worker {
        std::thread thread;
    };
    using WorkerList = std::list<Worker>;

    Impl(ServiceContext& context, std::uint16_t port) : context(context), port(port) {}

    void Start();
    void Stop();
    void ListenerMain();
    void AcceptReady();
    void Dispatch(SocketFd connection);
    void ReapFinishedWorkers();
    void WorkerMain(WorkerList::iterator self, SocketFd first);
    void Serve(SocketFd connection);
    void TCPServerExecute(int fd);

    ServiceContext& context;
    const std::uint16_t port;

    SocketFd listenFd;
    SocketFd wakeFd;  // eventfd that tells the listener to stop
    std::thread listener;

    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    bool stopping = false;
    std::deque<SocketFd> pending;        // accepted, waiting for an idle worker
    std::size_t idle = 0;                // workers waiting for work
    WorkerList workers;                  // touched only by the listener, and by Stop after it
    std::vector<WorkerList::iterator> finished;
    std::unordered_set<int> active;      // connections being served, for Stop's shutdown
};

void ControlServer::Impl::Start() {
    if (listener.joinable()) return;
    RaiseOpenFileLimit();
    const std::string endpoint = std::string(control::kLoopbackAddress) + ":" + std::to_string(port);

    SocketFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) throw CorvaneError(control::SystemMessage("Could not create socket", errno));
    // Lets a restarted service bind while connections of its previous run linger in TIME_WAIT;
    // a port with another listener on it still fails to bind.
    const int one = 1;
    setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
        throw CorvaneError(control::SystemMessage("Could not bind socket " + endpoint, errno));
    }
    if (listen(fd.Get(), control::kListenBacklog) < 0) {
        throw CorvaneError(control::SystemMessage("Could not listen on socket " + endpoint, errno));
    }
    SocketFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) throw CorvaneError(control::SystemMessage("Could not start the control server", errno));

    {
        std::lock_guard lock(mutex);
        stopping = false;
    }
    listenFd = std::move(fd);
    wakeFd = std::move(wake);
    try {
        listener = std::thread(&Impl::ListenerMain, this);
    } catch (const std::system_error& e) {
        listenFd.Reset();
        wakeFd.Reset();
        throw CorvaneError(std::string("Could not start the control server: ") + e.what());
    }
}

void ControlServer::Impl::Stop() {
    if (!listener.joinable()) return;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    const std::uint64_t one = 1;
    while (write(wakeFd.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    listener.join();
    listenFd.Reset();

    WorkerList all;
    {
        std::lock_guard lock(mutex);
        for (int fd : active) shutdown(fd, SHUT_RDWR);
        pending.clear();
        workAvailable.notify_all();
        all.splice(all.end(), workers);
        finished.clear();
    }
    for (auto& worker : all) {
        if (worker.thread.joinable()) worker.thread.join();
    }
    {
        std::lock_guard lock(mutex);
        finished.clear();  // entries of the workers just joined
    }
    wakeFd.Reset();
}

void ControlServer::Impl::ListenerMain() {
    for (;;) {
        pollfd fds[2] = {{wakeFd.Get(), POLLIN, 0}, {listenFd.Get(), POLLIN, 0}};
        const int n = poll(fds, 2, kReapIntervalMs);
        ReapFinishedWorkers();
        if (n < 0) continue;  // EINTR
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) AcceptReady();
    }
}

void ControlServer::Impl::AcceptReady() {
    for (int i = 0; i < kAcceptBurst; ++i) {
        const int fd = accept4(listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Dispatch(SocketFd(fd));
            continue;
        }
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The connection stays queued; wait a little for descriptors to come back rather
            // than spin on a listener that stays readable.
            pollfd wake{wakeFd.Get(), POLLIN, 0};
            poll(&wake, 1, kOutOfDescriptorsPauseMs);
        }
        return;  // EAGAIN (queue drained), ECONNABORTED, EINTR, ...: back to poll
    }
}

void ControlServer::Impl::Dispatch(SocketFd connection) {
    WorkerList::iterator slot;
    {
        std::lock_guard lock(mutex);
        if (idle > pending.size()) {
            pending.push_back(std::move(connection));
            workAvailable.notify_one();
            return;
        }
        slot = workers.emplace(workers.end());
    }
    try {
        slot->thread = std::thread(&Impl::WorkerMain, this, slot, std::move(connection));
    } catch (const std::system_error&) {
        // No thread to be had: this one connection is closed (its descriptor went with the
        // failed thread's arguments), the service goes on.
        std::lock_guard lock(mutex);
        workers.erase(slot);
    }
}

void ControlServer::Impl::ReapFinishedWorkers() {
    std::vector<WorkerList::iterator> done;
    {
        std::lock_guard lock(mutex);
        done.swap(finished);
    }
    if (done.empty()) return;
    for (auto it : done) it->thread.join();
    {
        std::lock_guard lock(mutex);
        for (auto it : done) workers.erase(it);
    }
    // A burst of connections leaves freed memory spread over the threads' malloc arenas;
    // hand it back to the system now that those threads are gone.
    malloc_trim(0);
}

void ControlServer::Impl::WorkerMain(WorkerList::iterator self, SocketFd first) {
    Serve(std::move(first));
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        const bool woken = workAvailable.wait_for(lock, kIdleWorkerTimeout,
                                                  [this] { return stopping || !pending.empty(); });
        --idle;
        if (stopping) break;
        if (!woken) {
            if (idle >= kIdleWorkersKept) break;
            continue;
        }
        SocketFd next = std::move(pending.front());
        pending.pop_front();
        lock.unlock();
        Serve(std::move(next));
        lock.lock();
    }
    finished.push_back(self);
}

void ControlServer::Impl::Serve(SocketFd connection) {
    {
        std::lock_guard lock(mutex);
        if (stopping) return;
        active.insert(connection.Get());
    }
    try {
        TCPServerExecute(connection.Get());
    } catch (...) {
        // Any failure ends this connection only; what was applied before it stays applied.
    }
    std::lock_guard lock(mutex);
    active.erase(connection.Get());
    // The descriptor is closed after leaving the active set, so Stop never shuts down a
    // number that has been reused.
}

void ControlServer::Impl::TCPServerExecute(int fd) {
    control::SocketSource source(fd);
    control::LineReader reader(source);
    // Only root and the group's members are served; anyone else is closed without a reply.
    const int peer = fd;
    const auto admitted = ReadControlRequest(reader, [peer] { return PeerMayAdminister(peer); });
    if (!admitted) return;
    const ControlRequest& request = *admitted;
    switch (request.command) {
        case ControlCommand::GetSettings:
            control::WriteAll(fd, control::EncodeCountedList(BuildSettingsList(context.settings)));
            break;
        case ControlCommand::UpdateStatus:
            control::WriteAll(fd, control::EncodeCountedList(BuildStatusList(context.settings)));
            break;
        case ControlCommand::GetCellularProviders:
            control::WriteAll(fd, control::EncodeCountedList(context.providers.ProviderList()));
            break;
        case ControlCommand::SaveSettings:
            ApplySettingsList(context.settings, context.Storage(), request.list);
            break;
        case ControlCommand::GetPublicIPv6:
            control::WriteAll(fd, control::EncodeCountedList(BuildPublicIPv6List(context.settings)));
            break;
        case ControlCommand::Unknown:
            break;
    }
}

ControlServer::ControlServer(ServiceContext& context, std::uint16_t port)
    : impl_(std::make_unique<Impl>(context, port)) {}

ControlServer::~ControlServer() { Stop(); }

void ControlServer::Start() { impl_->Start(); }

void ControlServer::Stop() { impl_->Stop(); }

std::size_t ControlServer::WorkerThreads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->workers.size() - impl_->finished.size();
}

}  // namespace corvane
