#pragma once
// How each alert channel's last send went, kept in memory for the clients (GetAlertResults):
// a channel that always fails is told on its page and on the Status tab, not only in the log.
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "protocol/named_values.h"

namespace corvane {

class AlertResults {
public:
    void Record(std::string_view channel, bool sent, std::string reason, std::time_t when);
    // "Channel=<name>" starts each channel's values: "Sent" (1 or 0), "When" (seconds since
    // 1970) and "Reason" (why it failed; empty when sent). Channels in name order.
    NamedValues Reply() const;

private:
    struct Last {
        bool sent = false;
        std::string reason;
        std::time_t when = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Last, std::less<>> last_;
};

}  // namespace corvane
