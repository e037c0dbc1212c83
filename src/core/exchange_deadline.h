#pragma once
// The bounds of one exchange with a server: one overall deadline and the service's stop
// request. A peer that trickles its answer a byte at a time cannot hold a check past the
// deadline, and a stop ends any wait at once.
#include <poll.h>

#include <chrono>
#include <optional>
#include <stop_token>

#include "core/file_descriptor.h"

namespace corvane {

// What every exchange (an HTTP request, a DNS query or update) may take in all.
inline constexpr std::chrono::milliseconds kExchangeLimit{20'000};

class ExchangeDeadline {
public:
    explicit ExchangeDeadline(std::stop_token stop = {}, std::chrono::milliseconds limit = kExchangeLimit);
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

    bool StopRequested() const { return stop_.stop_requested(); }
    // The time left, never below zero.
    std::chrono::milliseconds Left() const;

    enum class Wait { Ready, Expired, Stopped };
    // Waits until fd has one of events (POLLIN, POLLOUT), the deadline passes or a stop is
    // requested. An error or hang-up on fd counts as ready: the read or write that follows
    // tells what it was.
    Wait WaitFor(int fd, short events) const;

private:
    struct Wake {
        int fd;
        void operator()() const noexcept;
    };

    std::stop_token stop_;
    std::chrono::steady_clock::time_point until_;
    UniqueFd wake_;  // an eventfd that a stop request makes readable
    std::optional<std::stop_callback<Wake>> onStop_;
};

}  // namespace corvane
