#include "platform/listener_owner.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/environment.h"
#include "platform/peer_credentials.h"

namespace corvane {

namespace {

constexpr int kRetryMs = 5;

enum class OtherEnd { Quiet, Closed, Spoke };

// What the other end did while it could not be identified yet; no service speaks first.
OtherEnd Watch(int fd, int waitMs) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, waitMs) <= 0) return OtherEnd::Quiet;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return OtherEnd::Closed;
    return (p.revents & POLLIN) ? OtherEnd::Spoke : OtherEnd::Quiet;
}

}  // namespace

ListenerOwner ListenerUid(int connectedFd, std::chrono::milliseconds wait) {
    using Kind = ListenerOwner::Kind;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localLen) < 0 ||
        getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0) {
        return {errno == ENOTCONN ? Kind::Closed : Kind::Unknown};
    }
    PeerUidLookup lookup;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto found = lookup.Find(local, peer);
        // Only an established socket tells its owner. One waiting to be accepted carries its
        // listener's owner (and no inode yet). A closed one reports uid 0, as does one still in
        // the handshake (a listener may hold it there): neither may pass for root.
        if (found && found->state == TCP_ESTABLISHED) return {Kind::Known, found->uid};
        if (found && found->state != TCP_SYN_RECV) return {Kind::Closed};
        switch (Watch(connectedFd, kRetryMs)) {
            case OtherEnd::Closed: return {Kind::Closed};
            case OtherEnd::Spoke: return {Kind::Unknown};
            case OtherEnd::Quiet: break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return {Kind::Unknown};
    }
}

bool MayListenForService(uid_t uid) {
    if (uid == 0 || uid == geteuid()) return true;
    const std::string name = env::ServiceUser();
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    return getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
           found->pw_uid == uid;
}

}  // namespace corvane
