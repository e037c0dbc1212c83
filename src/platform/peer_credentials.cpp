/*
 * Finds the local user at the other end of a TCP connection by asking the kernel over a sock_diag
 * netlink socket, and decides from the user and group databases whether that user may administer.
 * A descriptor becomes an address pair, Find turns the pair into a socket record, and PeerUid
 * drops records that do not name a live owner before the uid reaches the group check.
 * AdministratorCache keeps the results of that check under a mutex. A lookup that fails ends in no
 * uid or a refusal.
 */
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
#include <chrono>
#include <cerrno>
#include <string>
#include <vector>

#include "core/file_descriptor.h"

namespace corvane {

namespace {

constexpr int kLookupTimeoutMs = 2000;
constexpr auto kFileLookInterval = std::chrono::seconds(1);
constexpr auto kAnswerLifetime = std::chrono::seconds(60);
constexpr std::size_t kMostAnswersKept = 4096;

// Calls lookup(buffer, size) with a growing buffer while it reports ERANGE.
template <class Lookup>
bool WithBuffer(std::vector<char>& buffer, Lookup lookup) {
    // Doubles from 4096 bytes up to 16 MiB, and gives up if even that is too small. The strings in
    // the result point into this buffer, so it must outlive them and a second lookup with it
    // invalidates them.
    buffer.resize(4096);
    for (;;) {
        const int rc = lookup(buffer.data(), buffer.size());
        if (rc != ERANGE) return rc == 0;
        if (buffer.size() >= (1u << 24)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::optional<SocketRecord> PeerUidLookup::Find(const sockaddr_in& local, const sockaddr_in& peer) {
    if (local.sin_family != AF_INET || peer.sin_family != AF_INET) return std::nullopt;
    if (!Open()) return std::nullopt;

    // The socket at the other end: its source is the peer's address and port, its destination ours.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without NLM_F_DUMP this asks for the one socket that matches, not for a list.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = ++sequence_;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // Ports and addresses stay in network byte order, as both sockaddr_in and the request hold
    // them.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // No cookie is known yet, so the socket is matched by its addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do {
        sent = sendto(diag_.Get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel),
                      sizeof kernel);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof message)) {
        diag_.Reset();  // a fresh socket next time
        return std::nullopt;
    }

    // Fixed once before the loop, so interruptions and skipped replies do not extend the wait:
    // after 1500 ms, poll gets only the remaining 500.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLookupTimeoutMs);
    for (;;) {
        // The kernel answers while sendto runs, so the reply is normally there already.
        alignas(nlmsghdr) char reply[8192];
        const ssize_t received = recv(diag_.Get(), reply, sizeof reply, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0) {
                // Closing the socket also discards an answer that might still arrive.
                diag_.Reset();
                return std::nullopt;
            }
            pollfd p{diag_.Get(), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
            continue;
        }
        auto length = static_cast<unsigned int>(received);
        for (auto* h = reinterpret_cast<const nlmsghdr*>(reply); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_seq != sequence_) continue;  // the late answer of an earlier lookup
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR, NLMSG_DONE
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
            const auto* r = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // The kernel can fall back to a listener on the port when no connection matches; its
            // record has no destination port, so this comparison rejects it.
            const bool sameConnection = r->idiag_family == AF_INET && r->id.idiag_sport == peer.sin_port &&
                                        r->id.idiag_dport == local.sin_port &&
                                        r->id.idiag_src[0] == peer.sin_addr.s_addr &&
                                        r->id.idiag_dst[0] == local.sin_addr.s_addr;
            if (!sameConnection) return std::nullopt;
            return SocketRecord{static_cast<uid_t>(r->idiag_uid), r->idiag_inode, r->idiag_state};
        }
    }
}

std::optional<uid_t> PeerUidLookup::PeerUid(const sockaddr_in& local, const sockaddr_in& peer) {
    const auto found = Find(local, peer);
    // A socket its process has closed (time-wait, orphaned) reports no inode and uid 0; it must
    // never pass for root. A listener is not the client's socket either.
    if (!found || found->inode == 0 || found->state == TCP_LISTEN || found->state == TCP_TIME_WAIT) {
        return std::nullopt;
    }
    return found->uid;
}

bool PeerUidLookup::Open() {
    // The socket is opened on first use and then serves later lookups, until a failed exchange
    // resets it.
    if (!diag_) diag_.Reset(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    return static_cast<bool>(diag_);
}

std::optional<uid_t> PeerUid(int connectedFd) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    // Another address family needs no check here: the address may be cut short, but its family
    // field survives and Find turns it down.
    if (getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localLen) < 0 ||
        getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerLen) < 0) {
        return std::nullopt;
    }
    PeerUidLookup lookup;
    return lookup.PeerUid(local, peer);
}

std::string AccountName(uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    return user && user->pw_name ? user->pw_name : "USER";
}

// This process's own user passes before any database is asked.
bool MayAdminister(uid_t uid, std::string_view group) { return uid == geteuid() || IsAdministrator(uid, group); }

bool IsAdministrator(uid_t uid, std::string_view group) {
    // Root passes even when the group does not exist.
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
    // Copied out now, because the next lookup reuses the buffer behind grp.
    const gid_t adminGid = grp.gr_gid;

    ::passwd pw{};
    ::passwd* foundUser = nullptr;
    if (!WithBuffer(buffer, [&](char* b, std::size_t n) { return getpwuid_r(uid, &pw, b, n, &foundUser); }) ||
        foundUser == nullptr) {
        return false;
    }
    // The primary group comes from the passwd entry and need not list the user as a member.
    if (pw.pw_gid == adminGid) return true;

    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        // When the array is too small, the call fails and sets count to the size needed: with 100
        // groups the first try with 64 fails, and the second has room for 100.
        if (getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            break;
        }
        // A failure that asks for no more room would repeat forever, so it counts as a refusal.
        if (count <= static_cast<int>(groups.size())) return false;
        groups.resize(static_cast<std::size_t>(count));
    }
    return std::find(groups.begin(), groups.end(), adminGid) != groups.end();
}

bool AdministratorCache::FileStamp::operator==(const FileStamp& other) const {
    return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
}

AdministratorCache::FileStamp AdministratorCache::Stamp(const char* path) {
    struct stat info {};
    FileStamp stamp;
    // A path that stat cannot read yields the default-built stamp instead of an error.
    if (::stat(path, &info) == 0) {
        stamp.inode = info.st_ino;
        stamp.size = info.st_size;
        stamp.modified = info.st_mtim;
    }
    return stamp;
}

bool AdministratorCache::MayAdminister(uid_t uid) {
    const auto now = Clock::now();
    std::unique_lock lock(mutex_);
    // Limits the two stat calls to about one round a second however many callers ask. A changed
    // stamp drops all answers, since one edit can affect several users.
    if (now - lastLook_ >= kFileLookInterval) {
        lastLook_ = now;
        const FileStamp passwd = Stamp("/etc/passwd");
        const FileStamp groups = Stamp("/etc/group");
        if (!(passwd == passwd_) || !(groups == groups_)) {
            answers_.clear();
            passwd_ = passwd;
            groups_ = groups;
        }
    }
    const auto found = answers_.find(uid);
    // The age limit covers changes the two files do not show, such as those in a networked user
    // database: an answer is used at 59 seconds and asked for again at 60.
    if (found != answers_.end() && now - found->second.asked < kAnswerLifetime) return found->second.allowed;
    lock.unlock();
    // Asked without the lock: a slow user database holds up only this caller.
    const bool allowed = corvane::MayAdminister(uid, group_);
    lock.lock();
    // Another caller may have changed the map meanwhile, so the size is checked under the new
    // lock. At 4096 entries the whole map is emptied, which costs only repeated lookups.
    if (answers_.size() >= kMostAnswersKept) answers_.clear();
    // Stamped with the time before the lookup, so a slow answer does not count as fresher than its
    // question.
    answers_[uid] = Answer{allowed, now};
    return allowed;
}

bool PeerMayAdminister(int connectedFd) {
    const auto uid = PeerUid(connectedFd);
    // Without a uid the answer is no, so a peer that cannot be identified is refused.
    return uid && MayAdminister(*uid);
}

}  // namespace corvane
