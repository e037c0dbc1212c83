/*
 * Reads the kernel's IPv6 address table over a netlink socket, picks the address of one interface
 * that is fit to publish, and finds the interface that traffic to a public destination would use.
 * GlobalIPv6Addresses turns each matching dump message into an InterfaceAddress through
 * ReadAddress. StableAddress asks the kernel nothing: it filters that list by flags and orders the
 * rest with Rank. DefaultIPv6Interface yields an index to pass to StableAddress, with 0 for
 * failure, which no real interface has.
 */
#include "sources/interface_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/address_scope.h"
#include "core/file_descriptor.h"

namespace corvane {

namespace {

constexpr std::uint32_t kNeverPublished = IFA_F_TEMPORARY | IFA_F_DEPRECATED | IFA_F_TENTATIVE | IFA_F_DADFAILED |
                                          IFA_F_OPTIMISTIC;

// Lower is better. IFA_F_PERMANENT is tested first, so a static address that also carries
// IFA_F_MANAGETEMPADDR still gets 0. Equal ranks are settled by the comparator in StableAddress.
int Rank(const InterfaceAddress& a) {
    if (a.flags & IFA_F_PERMANENT) return 0;
    if (a.flags & (IFA_F_MANAGETEMPADDR | IFA_F_STABLE_PRIVACY)) return 1;
    return 2;
}

// Expects an RTM_NEWADDR message. Without a 16-byte IFA_ADDRESS attribute the address stays empty,
// which GlobalIPv6Addresses takes as the sign to drop the entry.
InterfaceAddress ReadAddress(const nlmsghdr* header) {
    const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(header));
    InterfaceAddress out;
    out.interfaceIndex = message->ifa_index;
    // This header field has only 8 bits, so IFA_F_STABLE_PRIVACY (0x800) cannot appear in it. It
    // serves as the fallback until an IFA_FLAGS attribute overwrites it.
    out.flags = message->ifa_flags;
    int length = static_cast<int>(IFA_PAYLOAD(header));
    for (const rtattr* a = IFA_RTA(message); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
        if (a->rta_type == IFA_ADDRESS && RTA_PAYLOAD(a) == 16) {
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET6, RTA_DATA(a), text, sizeof text);
            out.address = text;
        } else if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) == 4) {
            std::memcpy(&out.flags, RTA_DATA(a), 4);  // holds the flags past the first byte
        } else if (a->rta_type == IFA_CACHEINFO && RTA_PAYLOAD(a) >= sizeof(ifa_cacheinfo)) {
            ifa_cacheinfo info{};
            std::memcpy(&info, RTA_DATA(a), sizeof info);
            // The kernel writes 0xffffffff for an address that never expires, so a plain "larger
            // is better" comparison puts those first.
            out.validSeconds = info.ifa_valid;
        }
    }
    return out;
}

}  // namespace

std::vector<InterfaceAddress> GlobalIPv6Addresses() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd) throw std::runtime_error(std::string("netlink: ") + std::strerror(errno));
    struct {
        nlmsghdr header;
        ifaddrmsg message;
    } request{};
    // The two parts are 16 and 8 bytes with no padding between or after them, so sizeof gives the
    // 24 bytes the kernel expects as message length.
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET6;
    if (::send(fd.Get(), &request, sizeof request, 0) < 0)
        throw std::runtime_error(std::string("netlink: ") + std::strerror(errno));
    std::vector<InterfaceAddress> out;
    std::vector<char> buffer(64 * 1024);
    // A dump may span several datagrams, each with several messages. Only NLMSG_DONE ends it with
    // success; returning after the first datagram could lose addresses.
    for (;;) {
        const ssize_t got = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw std::runtime_error(std::string("netlink: ") + std::strerror(errno));
        int length = static_cast<int>(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, length); h = NLMSG_NEXT(h, length)) {
            if (h->nlmsg_type == NLMSG_DONE) return out;
            if (h->nlmsg_type == NLMSG_ERROR) throw std::runtime_error("netlink: the address dump failed");
            if (h->nlmsg_type != RTM_NEWADDR) continue;
            const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            // This drops link-local and loopback addresses. The kernel also gives unique local
            // ones (fd00::/8) universe scope, so StableAddress still has to apply IsPublicAddress.
            if (message->ifa_family != AF_INET6 || message->ifa_scope != RT_SCOPE_UNIVERSE) continue;
            InterfaceAddress address = ReadAddress(h);
            if (!address.address.empty()) out.push_back(std::move(address));
        }
    }
}

std::optional<std::string> StableAddress(const std::vector<InterfaceAddress>& addresses, unsigned interfaceIndex,
                                         std::string* why) {
    std::vector<const InterfaceAddress*> candidates;
    std::string skipped;
    for (const InterfaceAddress& a : addresses) {
        if (a.interfaceIndex != interfaceIndex) continue;
        // Tested before IsPublicAddress so that a flagged address is named in the reason, while
        // one that is merely not public is passed over silently.
        if (a.flags & kNeverPublished) {
            // The first matching label wins: an address both temporary and deprecated is shown as
            // temporary. "Not ready" stands for tentative, optimistic and failed duplicate
            // detection.
            skipped += (skipped.empty() ? "" : ", ") + a.address +
                       ((a.flags & IFA_F_TEMPORARY)    ? " (temporary)"
                        : (a.flags & IFA_F_DEPRECATED) ? " (deprecated)"
                                                       : " (not ready)");
            continue;
        }
        if (!IsPublicAddress(a.address)) continue;
        // Points into the caller's list, which stays unchanged for the whole call.
        candidates.push_back(&a);
    }
    if (candidates.empty()) {
        if (why) *why = "no stable global IPv6 address on the interface" + (skipped.empty() ? "" : ": " + skipped);
        return std::nullopt;
    }
    const auto best = std::min_element(candidates.begin(), candidates.end(), [](const auto* x, const auto* y) {
        if (Rank(*x) != Rank(*y)) return Rank(*x) < Rank(*y);
        if (x->validSeconds != y->validSeconds) return x->validSeconds > y->validSeconds;
        // Compared as bytes because text order differs: as text "2001:db8::10" sorts before
        // "2001:db8::9", as bytes ::9 comes first. The final tie-break keeps the choice
        // independent of the order in which the kernel lists addresses.
        in6_addr ax{}, ay{};
        ::inet_pton(AF_INET6, x->address.c_str(), &ax);
        ::inet_pton(AF_INET6, y->address.c_str(), &ay);
        return std::memcmp(&ax, &ay, sizeof ax) < 0;
    });
    return (*best)->address;
}

unsigned DefaultIPv6Interface() {
    // The kernel's own choice of route for a public destination; nothing is sent.
    UniqueFd fd(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) return 0;
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(53);
    ::inet_pton(AF_INET6, "2001:4860:4860::8888", &to.sin6_addr);
    // Connecting a datagram socket makes the kernel look up the route and fix a source address.
    // With no IPv6 route it fails, and the result is 0.
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return 0;
    sockaddr_in6 local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    // Frees the list on the return inside the loop as well as on the one after it.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6) continue;
        const auto* address = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
        // The source address may itself be a temporary one, so it only serves to identify the
        // interface that holds it.
        if (std::memcmp(&address->sin6_addr, &local.sin6_addr, sizeof local.sin6_addr) == 0)
            return ::if_nametoindex(a->ifa_name);
    }
    return 0;
}

}  // namespace corvane
