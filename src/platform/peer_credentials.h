#pragma once
// Who is at the other end of a loopback TCP connection, and may that user administer Corvane.
// TCP has no SO_PEERCRED, so the owner of the client's socket is asked of the kernel with one
// exact sock_diag lookup by the connection's addresses and ports.
#include <sys/types.h>

#include <optional>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kAdminGroup = "corvane";

// The uid owning the client socket of the accepted IPv4 connection fd, or nullopt when the
// kernel does not know it: the client socket is gone or already closed by its process (a
// closed socket no longer carries its owner), the connection is not IPv4, or the lookup fails.
std::optional<uid_t> PeerUid(int connectedFd);

// Root, or a user whose primary or supplementary groups (from the user and group databases)
// include the group named group. When that group does not exist only root is allowed.
bool MayAdminister(uid_t uid, std::string_view group = kAdminGroup);

// PeerUid and MayAdminister together; false when the peer cannot be identified.
bool PeerMayAdminister(int connectedFd);

}  // namespace corvane
