/*
 * Turns kernel announcements and router news into changes noted in the schedule; kernel news
 * counts only when the path text differs from the one kept.
 */
#include "service/network_watch.h"

#include <sys/socket.h>

#include <utility>

namespace corvane {

std::string NetworkWatch::CurrentPath(bool ipv6) {
    std::string path = InternetPath(AF_INET);
    if (ipv6) path += "\n" + InternetPath(AF_INET6);
    return path;
}

// Initialisation follows the declaration order in the class: pathOf_ must come before path_, whose
// first value is read through it.
NetworkWatch::NetworkWatch(bool ipv6, PathOf path)
    : announcements_(AnnouncedFamilies::IPv4AndIPv6), pathOf_(std::move(path)), path_(pathOf_(ipv6)) {}

void NetworkWatch::TakeNews(TimePoint now, bool ipv6) {
    if (!announcements_.Drain()) return;
    std::string path = pathOf_(ipv6);
    if (path == path_) return;
    path_ = std::move(path);
    schedule_.NoteChange(now);
}

void NetworkWatch::FollowRouter(bool wanted, std::chrono::seconds poll) {
    if (!wanted) {
        router_.reset();
        return;
    }
    if (router_ && routerPoll_ == poll) return;
    // The old watch is gone before its successor is built.
    router_.reset();
    router_ = std::make_unique<RouterWatch>(poll);
    routerPoll_ = poll;
}

void NetworkWatch::TakeRouterNews(TimePoint now) {
    if (router_ && router_->TakeNews()) schedule_.NoteChange(now);
}

}  // namespace corvane
