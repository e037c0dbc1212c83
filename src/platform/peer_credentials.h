#pragma once
// Who is at the other end of a loopback TCP connection, and may that user administer Corvane.
// TCP has no SO_PEERCRED, so the owner of the client's socket is asked of the kernel with one
// exact sock_diag lookup by the connection's addresses and ports.
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/file_descriptor.h"

namespace corvane {

inline constexpr std::string_view kAdminGroup = "corvane";

// One socket as the kernel reports it: its owner, its inode (0 once no process holds it, or
// while it waits in a listener's queue) and its TCP state (TCP_ESTABLISHED, ...).
struct SocketRecord {
    uid_t uid;
    std::uint32_t inode;
    int state;
};

// Asks the kernel for the owner of the client socket of a loopback connection. Keeps one
// netlink socket open across lookups; use one object per thread.
class PeerUidLookup {
public:
    // The uid owning the client socket of the IPv4 connection between local (our end) and
    // peer, or nullopt when the kernel does not know it: the client socket is gone or already
    // closed by its process (a closed socket no longer carries its owner), or the lookup fails.
    std::optional<uid_t> PeerUid(const sockaddr_in& local, const sockaddr_in& peer);

    // The socket at the other end of the IPv4 connection between local (our end) and peer, as
    // the kernel reports it, whatever its state; nullopt when the kernel knows none.
    std::optional<SocketRecord> Find(const sockaddr_in& local, const sockaddr_in& peer);

    // Opens the netlink socket now, unless it is open; false when it cannot be (no descriptor
    // left), so a server can wait for one before it accepts a connection it could not check.
    bool Open();

private:
    UniqueFd diag_;
    std::uint32_t sequence_ = 0;
};

// The same for an accepted connection fd, with a lookup of its own.
std::optional<uid_t> PeerUid(int connectedFd);

// Root, or a user whose primary or supplementary groups (from the user and group databases)
// include the group named group. When that group does not exist only root is.
bool IsAdministrator(uid_t uid, std::string_view group = kAdminGroup);

// The user's account name for an administrator's command line; "USER" where the user database
// has none.
std::string AccountName(uid_t uid);

// IsAdministrator, or the effective user of this process (the service's own user).
bool MayAdminister(uid_t uid, std::string_view group = kAdminGroup);

// MayAdminister with its answers kept, for a server that asks on every connection. An answer
// is asked again once the user or group file has changed (looked at no more than once a
// second) and in any case after a minute, so a membership given or taken away counts soon
// without a database lookup per connection. Safe to share between threads.
class AdministratorCache {
public:
    explicit AdministratorCache(std::string group = std::string(kAdminGroup)) : group_(std::move(group)) {}
    bool MayAdminister(uid_t uid);

private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        bool allowed;
        Clock::time_point asked;
    };
    struct FileStamp {
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};
        bool operator==(const FileStamp& other) const;
    };
    static FileStamp Stamp(const char* path);

    const std::string group_;
    std::mutex mutex_;
    std::unordered_map<uid_t, Answer> answers_;
    FileStamp passwd_;
    FileStamp groups_;
    Clock::time_point lastLook_{};
};

// PeerUid and MayAdminister together; false when the peer cannot be identified.
bool PeerMayAdminister(int connectedFd);

}  // namespace corvane
