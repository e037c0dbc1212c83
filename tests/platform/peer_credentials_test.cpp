// Finding the user behind a loopback connection, and who may administer Corvane.
#include "platform/peer_credentials.h"

#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "protocol/control_framing.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using control::SocketFd;
using std::chrono::seconds;

class LoopbackListener {
public:
    LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The port is still 0 at bind, which lets the kernel pick a free one. getsockname then
        // overwrites addr with the address in use, and port_ is taken from there.
        if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_.Get(), 4) != 0 ||
            getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("listener failed");
        }
        port_ = ntohs(addr.sin_port);
    }
    std::uint16_t port() const { return port_; }
    SocketFd Connect() const {
        SocketFd client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        if (connect(client.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("connect failed");
        }
        return client;
    }
    // A failed accept is not thrown but wrapped as it is, so a caller that needs the connection
    // checks the result.
    SocketFd Accept() const { return SocketFd(accept(fd_.Get(), nullptr, nullptr)); }

private:
    SocketFd fd_;
    std::uint16_t port_ = 0;
};

TEST(PeerCredentialsTest, OwnConnectionIsOurUid) {
    LoopbackListener listener;
    SocketFd client = listener.Connect();
    SocketFd accepted = listener.Accept();
    EXPECT_EQ(PeerUid(accepted.Get()), std::optional<uid_t>(getuid()));
    // Asked of the client's own end, the "peer" is the listener's accepted socket: also ours.
    EXPECT_EQ(PeerUid(client.Get()), std::optional<uid_t>(getuid()));
}

TEST(PeerCredentialsTest, ClosedClientSocketIsNotMistakenForRoot) {
    // A socket whose process closed it lingers without an owner (the kernel reports uid 0).
    LoopbackListener listener;
    SocketFd client = listener.Connect();
    SocketFd accepted = listener.Accept();
    client.Reset();
    // With MSG_DONTWAIT, recv gives -1 while nothing has arrived and 0 once the peer's close is
    // in. Asking for the uid before that could still meet the connection in its open state.
    EXPECT_TRUE(test::WaitUntil([&] {
        char b;
        return recv(accepted.Get(), &b, 1, MSG_DONTWAIT) == 0;  // the close has arrived
    }, seconds(10)));
    // No owner must come back as nullopt and not as uid 0, because uid 0 would be allowed to
    // administer.
    EXPECT_EQ(PeerUid(accepted.Get()), std::nullopt);
    EXPECT_FALSE(PeerMayAdminister(accepted.Get()));
}

TEST(PeerCredentialsTest, OtherUsersConnectionIsTheirs) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a client as nobody";
    LoopbackListener listener;
    test::TempDir dir;
    // The client connects as nobody and then blocks in recv, which keeps its socket open and owned
    // while the uid is looked up.
    test::Process client({.args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                   test::Python(), "-c",
                                   "import socket,sys\n"
                                   "s=socket.create_connection(('127.0.0.1'," + std::to_string(listener.port()) + "))\n"
                                   "s.recv(1)\n"},
                          .stderrFile = dir / "err"});
    SocketFd accepted = listener.Accept();
    ASSERT_TRUE(accepted) << test::ReadFile(dir / "err");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(PeerUid(accepted.Get()), std::optional<uid_t>(nobody->pw_uid));
    EXPECT_FALSE(PeerMayAdminister(accepted.Get()));
    // Closing our end makes the client's recv return, so that it can finish with exit code 0.
    accepted.Reset();
    EXPECT_EQ(client.Wait(std::chrono::seconds(30)), 0) << test::ReadFile(dir / "err");
}

TEST(PeerCredentialsTest, WhoMayAdminister) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const group* nobodysGroup = getgrgid(nobody->pw_gid);
    ASSERT_NE(nobodysGroup, nullptr);
    const std::string primary = nobodysGroup->gr_name;
    // The case for a uid without a user only means something if no account has this number, hence
    // the assertion below.
    const uid_t unknownUid = 3987654;
    ASSERT_EQ(getpwuid(unknownUid), nullptr);

    struct Case {
        const char* name;
        uid_t uid;
        std::string group;
        bool allowed;
    };
    // Uid 0 passes even when the group does not exist. Another uid needs a user entry and
    // membership in an existing group, and here nobody belongs to it through the primary group.
    const Case cases[] = {
        {"root without the group existing", 0, "corvane-no-such-group", true},
        {"root with the group", 0, primary, true},
        {"member through the primary group", nobody->pw_uid, primary, true},
        {"not a member", nobody->pw_uid, "root", false},
        {"the group does not exist", nobody->pw_uid, "corvane-no-such-group", false},
        {"uid without a user", unknownUid, primary, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MayAdminister(c.uid, c.group), c.allowed);
    }
}

// MayAdminister accepts the uid the process itself runs as, while IsAdministrator does not. For
// nobody and the group "root", the first must therefore say yes and the second no. The switch of
// user happens in a child because it cannot be undone.
TEST(PeerCredentialsTest, OnlyTheServiceCountsItsOwnUser) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    // In a child that runs as nobody: the own user may administer that process, but is no administrator.
    EXPECT_EXIT(
        {
            if (setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 || setresuid(uid, uid, uid) != 0) {
                // The group ids are changed before the user ids, since a process that has given up
                // root may no longer change its groups. Code 2 marks a failed switch, and code 1 a
                // wrong answer from the check.
                std::_Exit(2);
            }
            std::_Exit(MayAdminister(uid, "root") && !IsAdministrator(uid, "root") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PeerCredentialsTest, MemberThroughASupplementaryGroup) {
    // Any group of the system's database that lists a member whose primary group differs.
    setgrent();
    // Holds copies of the name and uid, because the entries returned by getgrent and getpwnam may
    // be overwritten by later calls.
    std::optional<std::pair<std::string, uid_t>> found;
    while (const group* g = getgrent()) {
        for (char** member = g->gr_mem; member && *member && !found; ++member) {
            const passwd* pw = getpwnam(*member);
            // Root is passed over because it is allowed without any group. A user whose primary
            // group this is would be accepted for that reason and prove nothing about the member
            // list.
            if (pw && pw->pw_uid != 0 && pw->pw_gid != g->gr_gid) found.emplace(g->gr_name, pw->pw_uid);
        }
        if (found) break;
    }
    endgrent();
    if (!found) GTEST_SKIP() << "no user is a supplementary member of a group here";
    EXPECT_TRUE(MayAdminister(found->second, found->first)) << found->first;
    // The same user with a group that does not exist is refused, so the approval above came from
    // the membership.
    EXPECT_FALSE(MayAdminister(found->second, "corvane-no-such-group"));
}

}  // namespace
}  // namespace corvane
