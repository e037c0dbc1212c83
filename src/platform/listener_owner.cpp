#include "platform/listener_owner.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/environment.h"
#include "platform/peer_credentials.h"

namespace corvane {

namespace {

constexpr int kRetryMs = 5;

// Sent or closed at the other end before it could be identified: no service speaks first.
bool OtherEndSpoke(int fd, int waitMs) {
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return poll(&p, 1, waitMs) > 0 && (p.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR));
}

}  // namespace

std::optional<uid_t> ListenerUid(int connectedFd, std::chrono::milliseconds wait) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localLen) < 0 ||
        getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0) {
        return std::nullopt;
    }
    PeerUidLookup lookup;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto found = lookup.Find(local, peer);
        // Only an established socket tells its owner. One waiting to be accepted carries its
        // listener's owner (and no inode yet); a closed one reports uid 0 and must never pass
        // for root; one still in the handshake (a listener may hold it there) reports uid 0 too.
        if (found && found->state == TCP_ESTABLISHED) return found->uid;
        if (found && found->state != TCP_SYN_RECV) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        if (OtherEndSpoke(connectedFd, kRetryMs)) return std::nullopt;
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
