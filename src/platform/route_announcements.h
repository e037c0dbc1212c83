#pragma once
// The kernel's announcements of network changes (links, addresses, routes) on a netlink
// socket, and the path that traffic to the Internet takes now.
#include <string>

#include "core/file_descriptor.h"

namespace corvane {

enum class AnnouncedFamilies { IPv4, IPv4AndIPv6 };

// A netlink socket subscribed to the changes of links and of the families' addresses and
// routes. Non-blocking; nothing is ever sent on it.
class RouteAnnouncements {
public:
    explicit RouteAnnouncements(AnnouncedFamilies families);

    // False when the kernel refused the subscription: then nothing is ever announced.
    bool Valid() const { return socket_.Valid(); }
    int Fd() const { return socket_.Get(); }  // readable while news waits
    // Empties the news without waiting. True when any came, or news was lost (the socket
    // overflowed) or cannot be read: the caller should then look again to be sure.
    bool Drain();

private:
    UniqueFd socket_;
};

// Where traffic to the Internet leaves now, for AF_INET or AF_INET6, as a text meant only for
// comparison: the interface, gateway and source address of the route the kernel picks for a
// public destination (policy rules and a VPN's split default routes included), and every
// address of that interface. Empty when no route leads there. A different text means that
// traffic may now leave with another public address.
std::string InternetPath(int family);

}  // namespace corvane
