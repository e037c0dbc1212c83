#pragma once
// Warnings in the event log about control commands that failed or were refused, so an
// administrator can see why a save did not happen. The client still sees only the close.
//
// At most one entry per reason and user per minute: a client that repeats a bad request, or a
// stranger who opens thousands of connections, cannot flood the log.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

// UnknownCommand and Malformed refuse a request before any command runs: a word the service does
// not know, or framing it cannot read (a line over the limit).
enum class FailureReason {
    RefusedPeer, BadValue, ShortList, RegistryWrite, TimedOut, UnknownCommand, Malformed, Other
};

// The reason of a command's failure, from the exception that ended it.
FailureReason ReasonOf(const std::exception& error);

class CommandFailureLog {
public:
    using Clock = std::chrono::steady_clock;

    // Writes an entry unless one for the same reason and uid went out less than a minute
    // before now. uid nullopt: the peer could not be identified. Returns whether it wrote.
    bool Report(FailureReason reason, std::optional<uid_t> uid, std::string_view command,
                std::string_view detail, Clock::time_point now = Clock::now());

    // The entry's text.
    static std::string Text(FailureReason reason, std::optional<uid_t> uid, std::string_view command,
                            std::string_view detail);

private:
    std::mutex mutex_;
    // uid -1 stands for an unknown peer.
    std::map<std::pair<FailureReason, long long>, Clock::time_point> lastWritten_;
};

}  // namespace corvane
