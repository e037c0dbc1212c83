/*
 * Turns addresses into a verdict and the verdict into words. MachineAddresses collects the
 * interface addresses as text, JudgeReachability compares them and the router's answer with the
 * public address as plain strings, and two functions render the result. No state is kept between
 * calls. One table serves both directions of the short word, so what ReachabilityWord writes,
 * ReachabilityFromWord reads back.
 */
#include "core/reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/address_scope.h"

namespace corvane {

namespace {

// A new verdict needs a row here and a larger array size; without the row its word would come out
// as "unknown".
constexpr std::array<std::pair<Reachability, std::string_view>, 5> kWords{{
    {Reachability::Unknown, "unknown"},
    {Reachability::Direct, "direct"},
    {Reachability::Nat, "nat"},
    {Reachability::DoubleNat, "double-nat"},
    {Reachability::Cgnat, "cgnat"},
}};

}  // namespace

std::string_view ReachabilityWord(Reachability verdict) {
    for (const auto& [value, word] : kWords)
        if (value == verdict) return word;
    return "unknown";
}

std::optional<Reachability> ReachabilityFromWord(std::string_view word) {
    for (const auto& [value, text] : kWords)
        if (text == word) return value;
    return std::nullopt;
}

// Unknown leaves the switch for the final return, which also catches a value outside the enum.
std::string ReachabilityText(Reachability verdict) {
    switch (verdict) {
        case Reachability::Direct: return "Reachable from outside: yes, this machine holds the public address";
        case Reachability::Nat: return "Reachable from outside: yes, through your router";
        case Reachability::DoubleNat:
            return "Reachable from outside: no: your router is behind a second router (double NAT); a DNS name and "
                   "port forwarding cannot reach this machine. Put the first router in bridge mode, or forward "
                   "the ports on both";
        case Reachability::Cgnat:
            return "Reachable from outside: no: your provider shares one public address among many customers "
                   "(CGNAT); a DNS name and port forwarding cannot reach this machine. Ask your provider for a "
                   "public IPv4 address, or use IPv6 or a tunnel";
        case Reachability::Unknown: break;
    }
    return "Reachable from outside: unknown (no router answered)";
}

Reachability JudgeReachability(const RouterView& router, const std::vector<std::string>& localAddresses,
                               const std::string& publicAddress) {
    // This test comes first so that a machine holding the public address is Direct even when no
    // router answered.
    if (!publicAddress.empty() &&
        std::find(localAddresses.begin(), localAddresses.end(), publicAddress) != localAddresses.end())
        return Reachability::Direct;
    if (!router.answered) return Reachability::Unknown;
    const std::string& external = router.externalAddress;
    if (external.empty()) return Reachability::DoubleNat;
    // Shared space is tested before the public test, so such an address gives Cgnat and cannot end
    // as DoubleNat.
    if (IsSharedAddressSpace(external)) return Reachability::Cgnat;
    if (!IsPublicAddress(external)) return Reachability::DoubleNat;
    // Without a known public address there is nothing to compare, and a router with a public
    // external address counts as Nat.
    if (!publicAddress.empty() && external != publicAddress) return Reachability::Cgnat;
    return Reachability::Nat;
}

std::vector<std::string> MachineAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    // Frees the list on every way out, an exception from emplace_back included.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owned(list, &::freeifaddrs);
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        out.emplace_back(text);
    }
    return out;
}

}  // namespace corvane
