/*
 * Reports that the network may have changed, and describes the present route to the Internet as
 * text. RouteAnnouncements only signals that something happened; Drain discards the messages
 * unread. InternetPath gets the facts afresh: it asks the kernel for a route over a separate
 * short-lived socket, then adds the addresses of the interface found. The two share no state, so a
 * caller can compare the texts before and after an announcement.
 */
#include "platform/route_announcements.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

namespace {

// Any address outside private and documentation ranges routes like the rest of the Internet;
// nothing is ever sent to it.
constexpr const char* kPublicIPv4 = "1.1.1.1";
constexpr const char* kPublicIPv6 = "2606:4700:4700::1111";

// The data must be an in_addr or in6_addr matching the family. The buffer has the IPv6 size, which
// also holds any IPv4 text.
std::string AddressText(int family, const void* data) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    return inet_ntop(family, data, text.data(), text.size()) ? text.data() : std::string();
}

// A field keeps its default when the kernel's answer lacks the attribute; a directly connected
// route, for example, has no gateway.
struct RouteFacts {
    int interface = 0;
    std::string gateway;
    std::string source;
};

// Asks the kernel which route it would take to the public address (RTM_GETROUTE).
std::optional<RouteFacts> RouteToInternet(int family) {
    // Header, route and attribute lie one after another as netlink expects, with room for the
    // larger IPv6 address.
    struct Request {
        nlmsghdr header;
        rtmsg route;
        alignas(RTA_ALIGNTO) char attributes[RTA_SPACE(sizeof(in6_addr))];
    } request{};
    const std::size_t addressSize = family == AF_INET ? sizeof(in_addr) : sizeof(in6_addr);
    // Only the part the family uses is sent: 28 + 8 = 36 bytes for IPv4, 28 + 20 = 48 for IPv6.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_SPACE(addressSize);
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = static_cast<unsigned char>(family);
    // Prefix length in bits, 32 or 128, so the question is about one host.
    request.route.rtm_dst_len = static_cast<unsigned char>(addressSize * 8);
    auto* destination = reinterpret_cast<rtattr*>(request.attributes);
    destination->rta_type = RTA_DST;
    destination->rta_len = static_cast<unsigned short>(RTA_LENGTH(addressSize));
    if (inet_pton(family, family == AF_INET ? kPublicIPv4 : kPublicIPv6, RTA_DATA(destination)) != 1)
        return std::nullopt;

    UniqueFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!fd) return std::nullopt;
    const timeval wait{1, 0};  // the kernel answers at once; this only bounds the unexpected
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The port id stays 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd.Get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) < 0)
        return std::nullopt;

    alignas(nlmsghdr) char buffer[8192];
    ssize_t n;
    do {
        n = recv(fd.Get(), buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    auto length = static_cast<unsigned int>(n);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
        if (message->nlmsg_type != RTM_NEWROUTE) continue;  // NLMSG_ERROR: no route
        auto* route = static_cast<rtmsg*>(NLMSG_DATA(message));
        RouteFacts facts;
        // RTA_OK and RTA_NEXT count this down, which keeps the walk inside the message.
        unsigned int attributesLength = RTM_PAYLOAD(message);
        for (auto* attribute = RTM_RTA(route); RTA_OK(attribute, attributesLength);
             attribute = RTA_NEXT(attribute, attributesLength)) {
            switch (attribute->rta_type) {
                case RTA_OIF: std::memcpy(&facts.interface, RTA_DATA(attribute), sizeof facts.interface); break;
                case RTA_GATEWAY: facts.gateway = AddressText(family, RTA_DATA(attribute)); break;
                case RTA_PREFSRC: facts.source = AddressText(family, RTA_DATA(attribute)); break;
                default: break;
            }
        }
        return facts;
    }
    return std::nullopt;
}

// The family's addresses of the interface, sorted.
std::vector<std::string> InterfaceAddresses(int family, const std::string& name) {
    std::vector<std::string> addresses;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return addresses;
    // Frees the list on every way out, including an exception from push_back.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // Interfaces without an address are listed with a null ifa_addr, so that test must come
        // first.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != family || name != entry->ifa_name) continue;
        const void* address = family == AF_INET
                                  ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                                  : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
        addresses.push_back(AddressText(family, address));
    }
    // Sorted so that a mere change in the order of the list does not look like a new path.
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

}  // namespace

RouteAnnouncements::RouteAnnouncements(AnnouncedFamilies families) {
    socket_.Reset(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (families == AnnouncedFamilies::IPv4AndIPv6) groups.nl_groups |= RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
    // A failed socket call and a failed bind both leave socket_ empty, which is what Valid
    // reports; the constructor itself does not throw for them.
    if (socket_ && bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&groups), sizeof groups) != 0) {
        socket_.Reset();
    }
}

// Reads until the queue is empty and keeps only whether anything came. A message longer than the
// buffer is cut, which does no harm as the content is not used. On an error it returns at once,
// and messages still queued wait for the next call.
bool RouteAnnouncements::Drain() {
    if (!socket_) return false;
    bool news = false;
    for (;;) {
        alignas(nlmsghdr) char buffer[8192];
        const ssize_t n = recv(socket_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            news = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return news;
        } else {
            return true;  // ENOBUFS: news overflowed; anything else: look again to be sure
        }
    }
}

std::string InternetPath(int family) {
    const std::optional<RouteFacts> route = RouteToInternet(family);
    if (!route) return {};
    std::array<char, IF_NAMESIZE> name{};
    // The interface may vanish after the route was read. Its name is then empty, and
    // InterfaceAddresses finds no match for it.
    const std::string interface = if_indextoname(static_cast<unsigned>(route->interface), name.data()) ? name.data() : "";
    std::string path = interface + " via " + route->gateway + " from " + route->source + " with";
    for (const std::string& address : InterfaceAddresses(family, interface)) path += " " + address;
    return path;
}

}  // namespace corvane
