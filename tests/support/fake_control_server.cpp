/*
 * Accepts loopback connections on a thread of its own and answers commands with the replies a test
 * has set. Serve waits for a client and Handle deals with one command before the next client is
 * accepted. The replies and both logs are shared with the test's thread, so mutex_ guards them.
 * The destructor wakes the thread through a pipe and joins it.
 */
#include "support/fake_control_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "protocol/control_commands.h"

namespace corvane::test {

FakeControlServer::FakeControlServer() {
    listener_ = control::SocketFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_) throw std::runtime_error("socket failed");
    int one = 1;
    ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below tells which one, in network byte
    // order.
    address.sin_port = 0;
    if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.Get(), 16) != 0)
        throw std::runtime_error("bind/listen failed");
    socklen_t length = sizeof address;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    int fds[2];
    // Serve polls the read end beside the listener, as its poll has no timeout and could otherwise
    // not be ended.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    wake_[0] = control::SocketFd(fds[0]);
    wake_[1] = control::SocketFd(fds[1]);
    // Started last, because Serve uses listener_ and wake_ without a lock.
    thread_ = std::thread([this] { Serve(); });
}

FakeControlServer::~FakeControlServer() {
    const char byte = 0;
    // The value of the byte does not matter, only that the pipe becomes readable. The join has to
    // come before the members go, since the thread uses them; a command in progress is finished
    // first.
    [[maybe_unused]] auto n = ::write(wake_[1].Get(), &byte, 1);
    thread_.join();
}

ControlClientOptions FakeControlServer::ClientOptions() const {
    ControlClientOptions options;
    options.port = port_;
    options.timeout = std::chrono::seconds(20);
    return options;
}

void FakeControlServer::SetReply(const std::string& command, const StringList& reply) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier reply to the same command. A command already being answered keeps the
    // copy it took.
    replies_[command] = reply;
}

std::vector<std::string> FakeControlServer::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

int FakeControlServer::Count(const std::string& command) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

std::vector<StringList> FakeControlServer::SavedLists() const {
    std::lock_guard lock(mutex_);
    return saved_;
}

void FakeControlServer::ClearLog() {
    std::lock_guard lock(mutex_);
    commands_.clear();
    saved_.clear();
}

StringList FakeControlServer::SettingsReply(const std::string& computer, const std::string& publicIP,
                                            const std::string& localIP, const StringList& settings) {
    // The first element counts those after it: three status values and the settings, so 18
    // settings give "21".
    StringList reply = {std::to_string(3 + settings.size()), computer, publicIP, localIP};
    reply.insert(reply.end(), settings.begin(), settings.end());
    return reply;
}

void FakeControlServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {wake_[0].Get(), POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply tried again.
        if (::poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so stopping goes ahead of clients still waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        control::SocketFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        try {
            Handle(connection.Get());
        } catch (const std::exception&) {
            // A client that went away mid-command: the next one is served.
        }
    }
}

void FakeControlServer::Handle(int fd) {
    control::SocketSource source(fd, std::chrono::seconds(10));
    control::LineReader reader(source);
    const std::string command = reader.ReadLine();
    if (ParseControlCommand(command) == ControlCommand::SaveSettings) {
        // Read before the lock is taken, so a slow client does not hold up the test's calls, and a
        // read that throws leaves both logs unchanged.
        StringList list = reader.ReadCountedList();
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        saved_.push_back(std::move(list));
        return;
    }
    if (command == "SaveSettingsChecked") {
        // Without a reply set, an older service: closed without a word, the client then saves
        // with SaveSettings (and that list is the one kept).
        StringList list = reader.ReadCountedList();
        StringList reply;
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(command);
            auto it = replies_.find(command);
            // The command stays in the log and is counted; only its list is dropped.
            if (it == replies_.end()) return;
            saved_.push_back(std::move(list));
            reply = it->second;
        }
        control::WriteAll(fd, control::EncodeCountedList(reply), std::chrono::seconds(10));
        return;
    }
    StringList reply;
    {
        std::lock_guard lock(mutex_);
        // Logged before the reply goes out, so a client that has its answer can already find the
        // command in Commands().
        commands_.push_back(command);
        auto it = replies_.find(command);
        if (it == replies_.end()) return;   // unknown: closed without a reply
        reply = it->second;
    }
    // Sent from a copy after the lock is released, so a client slow to read does not block
    // SetReply or Commands().
    control::WriteAll(fd, control::EncodeCountedList(reply), std::chrono::seconds(10));
}

}  // namespace corvane::test
