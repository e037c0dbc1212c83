#pragma once
// Who took a loopback connection this process made. While the service is down (stopped,
// waiting to be restarted, not yet started at boot) any local user may listen on its port, so
// a client asks before it sends a byte.
#include <sys/types.h>

#include <chrono>

namespace corvane {

struct ListenerOwner {
    enum class Kind {
        Known,    // uid holds the owner
        Closed,   // the other end closed before it could be told: nothing can reach anyone
        Unknown,  // the lookup failed, the handshake was held open, or the other end spoke first
    } kind = Kind::Unknown;
    uid_t uid = 0;
};

// The owner of the socket that took the connection on connectedFd: the listener's owner while
// the connection waits in its queue, the accepting process's user once accepted. Waits up to
// `wait` for the handshake to settle at the other end.
ListenerOwner ListenerUid(int connectedFd, std::chrono::milliseconds wait);

// Root, the service's user (env::ServiceUser()) or this process's own user: a listener of
// our own learns nothing we could not read ourselves.
bool MayListenForService(uid_t uid);

}  // namespace corvane
