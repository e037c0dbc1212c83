#include "platform/peer_credentials.h"

#include <arpa/inet.h>
#include <grp.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "common/control_framing.h"

namespace corvane {

namespace {

constexpr int kLookupTimeoutMs = 2000;

// Calls lookup(buffer, size) with a growing buffer while it reports ERANGE.
template <class Lookup>
bool WithBuffer(std::vector<char>& buffer, Lookup lookup) {
    buffer.resize(4096);
    for (;;) {
        const int rc = lookup(buffer.data(), buffer.size());
        if (rc != ERANGE) return rc == 0;
        if (buffer.size() >= (1u << 24)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::optional<uid_t> PeerUid(int connectedFd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localLen) < 0 ||
        getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
        return std::nullopt;
    }

    control::SocketFd diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag) return std::nullopt;

    // The client's socket: its source is the peer's address and port, its destination ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = sendto(diag.Get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                      sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) return std::nullopt;

    alignas(nlmsghdr) char reply[8192];
    pollfd p{diag.Get(), POLLIN, 0};
    int ready;
    do {
        ready = poll(&p, 1, kLookupTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return std::nullopt;
    const ssize_t received = recv(diag.Get(), reply, sizeof reply, 0);
    if (received <= 0) return std::nullopt;

    auto length = static_cast<unsigned int>(received);
    for (auto* h = reinterpret_cast<const nlmsghdr*>(reply); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR, NLMSG_DONE
        if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        const auto* r = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        const bool sameConnection = r->idiag_family == AF_INET && r->id.idiag_sport == peer.sin_port &&
                                    r->id.idiag_dport == local.sin_port &&
                                    r->id.idiag_src[0] == peer.sin_addr.s_addr &&
                                    r->id.idiag_dst[0] == local.sin_addr.s_addr;
        // A socket its process has closed (time-wait, orphaned) reports no inode and uid 0; it
        // must never pass for root. A listener is not the client's socket either.
        const bool live = r->idiag_inode != 0 && r->idiag_state != TCP_LISTEN && r->idiag_state != TCP_TIME_WAIT;
        if (sameConnection && live) return static_cast<uid_t>(r->idiag_uid);
    }
    return std::nullopt;
}

bool MayAdminister(uid_t uid, std::string_view group) {
    if (uid == 0) return true;

    std::vector<char> buffer;
    const std::string groupName(group);
    ::group grp{};
    ::group* foundGroup = nullptr;
    if (!WithBuffer(buffer, [&](char* b, std::size_t n) {
            return getgrnam_r(groupName.c_str(), &grp, b, n, &foundGroup);
        }) ||
        foundGroup == nullptr) {
        return false;
    }
    const gid_t adminGid = grp.gr_gid;

    ::passwd pw{};
    ::passwd* foundUser = nullptr;
    if (!WithBuffer(buffer, [&](char* b, std::size_t n) { return getpwuid_r(uid, &pw, b, n, &foundUser); }) ||
        foundUser == nullptr) {
        return false;
    }
    if (pw.pw_gid == adminGid) return true;

    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        if (count <= static_cast<int>(groups.size())) return false;
        groups.resize(static_cast<std::size_t>(count));
    }
    return std::find(groups.begin(), groups.end(), adminGid) != groups.end();
}

bool PeerMayAdminister(int connectedFd) {
    const auto uid = PeerUid(connectedFd);
    return uid && MayAdminister(*uid);
}

}  // namespace corvane
