/*
 * Watches for a change of the router's external address on a background thread. Run has two
 * inputs, a periodic question through ask_ and the NAT-PMP announcements the gateway multicasts,
 * and both end in Note, which compares the address with the last one and signals an eventfd when
 * it is news. TakeNews reads and clears that signal without blocking. If the listening socket
 * cannot be set up, polling still works; a poll interval of 0 leaves only the announcements.
 */
#include "sources/router_watch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace corvane {

namespace {

// Bounds how long the idle thread, and with it the destructor, takes to notice a stop request.
constexpr std::chrono::milliseconds kStopSlice{200};
constexpr std::chrono::milliseconds kAskTimeout{2000};

UniqueFd AnnouncementListener() {
    // Non-blocking because a datagram reported by poll can still be gone when it is read; recvfrom
    // then fails instead of holding up the thread and its stop check.
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return fd;
    const int on = 1;
    // Other programs on the machine (a second watcher, natpmpc) may listen for them too.
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(RouterWatch::kAnnouncementPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return UniqueFd();
    // 224.0.0.1 is joined by every host already; asking again is harmless.
    ip_mreq group{};
    group.imr_multiaddr.s_addr = htonl(INADDR_ALLHOSTS_GROUP);
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    ::setsockopt(fd.Get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group);
    return fd;
}

}  // namespace

RouterAnswer RouterWatch::DefaultAsk(const std::stop_token& stop) { return AskRouter(kAskTimeout, stop); }

// The thread uses the other members as soon as it starts. Members are initialised in the order of
// their declaration, so thread_ has to be declared after everything Run touches.
RouterWatch::RouterWatch(std::chrono::seconds poll, Ask ask)
    : poll_(poll),
      ask_(std::move(ask)),
      listener_(AnnouncementListener()),
      news_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

// Joins before any member is destroyed, since Run still uses them. The wait includes a question to
// the router that is under way.
RouterWatch::~RouterWatch() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

bool RouterWatch::TakeNews() {
    std::uint64_t count = 0;
    // Reading an eventfd returns the whole count and resets it to 0, so several changes since the
    // last call are reported as one. With none pending the read fails and the result is false.
    return ::read(news_.Get(), &count, sizeof count) == sizeof count && count > 0;
}

std::optional<std::string> RouterWatch::ReadAnnouncement(const unsigned char* data, std::size_t length) {
    // The layout is version 0, opcode 128 (the reply to request 0), a two-byte result that must be
    // 0, four bytes of the gateway's uptime, which are ignored, and the address in bytes 8 to 11.
    if (length != 12 || data[0] != 0 || data[1] != 128 || data[2] != 0 || data[3] != 0) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, data + 8, text, sizeof text);
    return std::string(text);
}

std::optional<std::string> RouterWatch::DefaultGateway() {
    // /proc/thread-self: the routing table of this thread's network namespace.
    std::ifstream in("/proc/thread-self/net/route");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags;
        if (!(fields >> interface >> destination >> gateway >> flags)) continue;
        // A destination of all zeros marks a default route; the first one in the table is used.
        if (destination != "00000000") continue;
        const std::uint32_t raw = static_cast<std::uint32_t>(std::stoul(gateway, nullptr, 16));
        in_addr address{};
        // On a little-endian machine "0101A8C0" is read as 0x0101A8C0, whose bytes in memory are
        // C0 A8 01 01, that is 192.168.1.1.
        address.s_addr = raw;  // the table holds it in network order, written as a host number
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        return std::string(text);
    }
    return std::nullopt;
}

// With no earlier address, a poll only sets the starting point while an announcement is news.
// After that only a different address counts, so repeats of one announcement signal once.
void RouterWatch::Note(const std::string& seen, bool announced) {
    std::lock_guard lock(mutex_);
    // An announcement says the address changed; a poll tells news only against an earlier answer.
    const bool news = last_ ? *last_ != seen : announced;
    last_ = seen;
    if (!news) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(news_.Get(), &one, sizeof one);
}

void RouterWatch::Run(std::stop_token stop) {
    // Makes the first poll due at once, which gives later announcements something to be compared
    // with.
    auto nextPoll = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (poll_.count() > 0 && now >= nextPoll) {
            const RouterAnswer answer = ask_(stop);
            // An answer of "no public address" is noted as an empty string, so losing the address
            // or getting one back is news too. A failed question leaves the last address as it
            // was.
            if (answer.Answered()) Note(answer.address, false);
            // Counted from the end of the question, so a slow router still gets the full pause.
            nextPoll = std::chrono::steady_clock::now() + poll_;
            continue;
        }
        // Without a listener the count passed to poll is 0, which makes the call a plain sleep of
        // one slice, and revents stays 0.
        pollfd p{listener_.Get(), POLLIN, 0};
        ::poll(&p, listener_ ? 1 : 0, static_cast<int>(kStopSlice.count()));
        if (!(p.revents & POLLIN)) continue;
        // Larger than the 12 bytes of an announcement on purpose: a longer datagram then shows a
        // length other than 12 and is refused, not cut to a valid size.
        unsigned char datagram[64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(listener_.Get(), datagram, sizeof datagram, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0) continue;
        const auto address = ReadAnnouncement(datagram, static_cast<std::size_t>(got));
        if (!address) continue;
        // Only the gateway speaks for the gateway: anyone on the LAN can send to the group.
        char source[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, source, sizeof source);
        const auto gateway = DefaultGateway();
        // NAT-PMP gateways send from port 5351. The gateway is looked up again for each
        // announcement, so a changed default route is followed.
        if (!gateway || *gateway != source || ntohs(from.sin_port) != 5351) continue;
        Note(*address, true);
    }
}

}  // namespace corvane
