#include "service/alert_results.h"

#include <utility>

namespace corvane {

void AlertResults::Record(std::string_view channel, bool sent, std::string reason, std::time_t when) {
    std::lock_guard lock(mutex_);
    last_[std::string(channel)] = Last{sent, sent ? std::string() : std::move(reason), when};
}

NamedValues AlertResults::Reply() const {
    std::lock_guard lock(mutex_);
    NamedValues reply;
    for (const auto& [channel, last] : last_) {
        reply.emplace_back("Channel", channel);
        reply.emplace_back("Sent", last.sent ? "1" : "0");
        reply.emplace_back("When", std::to_string(static_cast<long long>(last.when)));
        reply.emplace_back("Reason", last.reason);
    }
    return reply;
}

}  // namespace corvane
