// Who took a connection, asked by the client before it sends: every state the other end can
// be in, and never uid 0 for a socket that no longer has an owner.
#include "platform/listener_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Kind = ListenerOwner::Kind;

// Binding to port 0 lets the kernel pick a free port, which getsockname() then reports through
// port. The returned descriptor owns the listener, so the caller keeps it open while it asks about
// the connection.
UniqueFd Listener(std::uint16_t& port, bool deferAccept) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (deferAccept) {
        const int seconds = 30;
        // Set before listen(), so it holds for the first client. Linux then passes a connection to
        // accept() only once data has come, so a client that stays silent sits in an unfinished
        // handshake.
        setsockopt(fd.Get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd.Get(), 4) != 0 ||
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("listener failed");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// The kernel completes the handshake by itself, so this returns without an accept() on the other
// side and one thread can play both ends.
UniqueFd Connect(std::uint16_t port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    return fd;
}

TEST(ListenerOwnerTest, EveryStateOfTheOtherEnd) {
    struct Case {
        const char* what;
        bool deferAccept;
        // What the listening side does once the client is connected; it may keep what it accepted.
        std::function<void(int listener, std::vector<UniqueFd>& kept)> then;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"waiting in the listener's queue: the listener's owner", false, [](int, std::vector<UniqueFd>&) {},
         Kind::Known},
        {"accepted: the accepting process's user", false,
         [](int listener, std::vector<UniqueFd>& kept) { kept.emplace_back(accept(listener, nullptr, nullptr)); },
         Kind::Known},
        {"accepted and closed: no owner any more, so never root", false,
         [](int listener, std::vector<UniqueFd>&) { UniqueFd gone(accept(listener, nullptr, nullptr)); },
         Kind::Closed},
        {"handshake held open until data comes: no owner to tell", true, [](int, std::vector<UniqueFd>&) {},
         Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint16_t port = 0;
        UniqueFd listener = Listener(port, c.deferAccept);
        UniqueFd client = Connect(port);
        // Lives until the end of the round, so an accepted socket is still open when the owner is
        // asked for. The third case closes its own at the end of the lambda, before the question.
        std::vector<UniqueFd> kept;
        c.then(listener.Get(), kept);
        const ListenerOwner owner = ListenerUid(client.Get(), 300ms);
        EXPECT_EQ(owner.kind, c.expected);
        // Both ends belong to this process, so a known owner is the test's own effective user.
        if (c.expected == Kind::Known) {
            EXPECT_EQ(owner.uid, geteuid());
        }
    }
}

TEST(ListenerOwnerTest, RootTheServicesUserAndOneselfMayListen) {
    EXPECT_TRUE(MayListenForService(0));
    EXPECT_TRUE(MayListenForService(geteuid()));
    const passwd* nobody = getpwnam("nobody");
    // Root and the test's own user may listen anyway, so with either of them the refusal below
    // could not hold.
    if (nobody == nullptr || nobody->pw_uid == 0 || nobody->pw_uid == geteuid()) GTEST_SKIP() << "no other user";
    // Copied out because getpwnam() returns static storage that a later user lookup may overwrite.
    const uid_t stranger = nobody->pw_uid;
    EXPECT_FALSE(MayListenForService(stranger)) << "the default service user is _corvane";
    // The same uid goes from refused to accepted within one process, so the variable must be read
    // at the call and not remembered from an earlier one.
    test::ScopedEnv user("CORVANE_SERVICE_USER", "nobody");
    EXPECT_TRUE(MayListenForService(stranger));
}

}  // namespace
}  // namespace corvane
