#pragma once
// The network's own signal for a check. The kernel announces every change of a link, an
// address or a route; a check is noted only when the way to the Internet changed with it (see
// InternetPath), so container bridges coming and going, or address lifetimes being renewed,
// start none. The timing is NetworkCheckSchedule's.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/route_announcements.h"
#include "service/network_check_schedule.h"
#include "sources/router_watch.h"

namespace corvane {

class NetworkWatch {
public:
    using TimePoint = NetworkCheckSchedule::TimePoint;
    // The path compared between announcements; IPv6's only while the IPv6 address is watched.
    using PathOf = std::function<std::string(bool ipv6)>;

    explicit NetworkWatch(bool ipv6, PathOf path = &CurrentPath);

    // Readable while news waits; -1 when the kernel announces nothing to this process.
    int Fd() const { return announcements_.Valid() ? announcements_.Fd() : -1; }
    // Takes the news waiting and notes a change when the path is no longer the one last seen.
    void TakeNews(TimePoint now, bool ipv6);
    std::optional<TimePoint> Due() const { return schedule_.Due(); }
    void NoteCheckStarted(TimePoint now) { schedule_.NoteCheckStarted(now); }

    static std::string CurrentPath(bool ipv6);

    // The router's news of a change behind it counts as the network's, under the same timing.
    void FollowRouter(bool wanted, std::chrono::seconds poll);
    int RouterFd() const { return router_ ? router_->Fd() : -1; }
    void TakeRouterNews(TimePoint now);

private:
    std::unique_ptr<RouterWatch> router_;
    std::chrono::seconds routerPoll_{0};
    RouteAnnouncements announcements_;
    PathOf pathOf_;
    std::string path_;
    NetworkCheckSchedule schedule_;
};

}  // namespace corvane
