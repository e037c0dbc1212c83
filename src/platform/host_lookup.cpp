#include "platform/host_lookup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "core/file_descriptor.h"
#include "platform/route_announcements.h"

namespace corvane {

namespace {

constexpr const char* kNoAddress = "No. IP Address";

std::string HostName() {
    std::array<char, 256> buffer{};
    if (gethostname(buffer.data(), buffer.size()) != 0) return {};
    buffer.back() = '\0';  // gethostname may leave a truncated name unterminated
    return buffer.data();
}

std::string DottedText(const in_addr& address) {
    std::array<char, INET_ADDRSTRLEN> text{};
    return inet_ntop(AF_INET, &address, text.data(), text.size()) ? text.data() : std::string();
}

bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

// The interface of the usable default IPv4 route with the lowest metric, from the kernel's
// routing table of this network namespace.
std::optional<std::string> DefaultRouteInterface() {
    std::ifstream table("/proc/net/route");
    std::string line;
    if (!std::getline(table, line)) return std::nullopt;  // the heading
    std::optional<std::string> best;
    unsigned long bestMetric = ULONG_MAX;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name;
        unsigned long destination = 0, gateway = 0, flags = 0, references = 0, use = 0, metric = 0, mask = 0;
        fields >> name >> std::hex >> destination >> gateway >> flags >> std::dec >> references >> use >> metric >>
            std::hex >> mask;
        if (!fields || destination != 0 || mask != 0 || !(flags & RTF_UP)) continue;
        if (!best || metric < bestMetric) {
            best = name;
            bestMetric = metric;
        }
    }
    return best;
}

std::optional<std::string> InterfaceAddress(const std::optional<std::string>& onlyInterface) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return std::nullopt;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        if (onlyInterface && *onlyInterface != entry->ifa_name) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (IsLoopback(address)) continue;
        std::string text = DottedText(address);
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

// The first IPv4 address the resolver gives for the host name, if it is not a loopback one
// (Debian maps the host name to 127.0.1.1).
std::optional<std::string> HostNameAddress() {
    const std::string name = HostName();
    if (name.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &raw) != 0 || !raw) return std::nullopt;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, &freeaddrinfo);
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        if (IsLoopback(address)) return std::nullopt;
        std::string text = DottedText(address);
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

std::string FindLocalIPAddress() {
    if (auto routeInterface = DefaultRouteInterface()) {
        if (auto address = InterfaceAddress(routeInterface)) return *address;
    }
    if (auto address = InterfaceAddress(std::nullopt)) return *address;
    if (auto address = HostNameAddress()) return *address;
    return kNoAddress;
}

// The local address changes only when a link, an IPv4 address or an IPv4 route does, and the
// kernel announces each such change on a netlink socket subscribed to them; the host name
// changes only with sethostname(2), which wakes every poller of /proc/sys/kernel/hostname. Both
// sit in one epoll set, so a status request learns whether anything changed with one
// epoll_wait(2) without waiting. The walk (the routing table and every interface) is repeated
// only after such news, and at least once a second for what nothing announces (the host name's
// resolution). The set is only ever asked, never waited on, so it never wakes the process.
class HostFactsCache {
public:
    HostStatus Status() {
        std::lock_guard lock(mutex_);
        ForgetWhatChanged();
        if (!name_) name_ = HostName();
        RefreshAddress();
        return {*name_, *address_};
    }

private:
    static constexpr auto kLongestKept = std::chrono::seconds(1);

    void RefreshAddress() {
        const auto now = std::chrono::steady_clock::now();
        if (!address_ || now - when_ >= kLongestKept) {
            address_ = FindLocalIPAddress();
            when_ = now;
        }
    }

    // Drops what changed since the last call; everything, when a change cannot be watched.
    void ForgetWhatChanged() {
        if (!watching_) Watch();
        epoll_event events[2];
        int n = 0;
        if (set_) {
            do {
                n = epoll_wait(set_.Get(), events, 2, 0);
            } while (n < 0 && errno == EINTR);
        }
        bool address = n < 0 || !routes_;
        bool name = n < 0 || !hostName_;
        for (int i = 0; i < n; ++i) {
            if (routes_ && events[i].data.fd == routes_->Fd()) address = routes_->Drain() || address;
            else name = true;  // the poll that reported the change has also cleared it
        }
        if (address) address_.reset();
        if (name) name_.reset();
    }

    void Watch() {
        watching_ = true;
        set_.Reset(epoll_create1(EPOLL_CLOEXEC));
        routes_ = std::make_unique<RouteAnnouncements>(AnnouncedFamilies::IPv4);
        hostName_.Reset(open("/proc/sys/kernel/hostname", O_RDONLY | O_CLOEXEC));
        if (!Add(routes_->Fd(), EPOLLIN)) routes_.reset();
        // Readable always; a change shows as an error and urgent data until it has been seen.
        if (!Add(hostName_.Get(), EPOLLPRI)) hostName_.Reset();
    }

    bool Add(int fd, std::uint32_t events) {
        if (!set_ || fd < 0) return false;
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        return epoll_ctl(set_.Get(), EPOLL_CTL_ADD, fd, &event) == 0;
    }

    std::mutex mutex_;
    bool watching_ = false;
    UniqueFd set_;
    std::unique_ptr<RouteAnnouncements> routes_;
    UniqueFd hostName_;
    std::optional<std::string> name_;
    std::optional<std::string> address_;
    std::chrono::steady_clock::time_point when_{};
};

HostFactsCache& Facts() {
    static HostFactsCache cache;
    return cache;
}

}  // namespace

std::string LookupComputerName() { return HostName(); }

std::string LookupLocalIPAddress() { return Facts().Status().localIPAddress; }

HostStatus LookupHostStatus() { return Facts().Status(); }

}  // namespace corvane
