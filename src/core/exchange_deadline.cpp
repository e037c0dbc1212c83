#include "core/exchange_deadline.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace corvane {

void ExchangeDeadline::Wake::operator()() const noexcept {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

ExchangeDeadline::ExchangeDeadline(std::stop_token stop, std::chrono::milliseconds limit)
    : stop_(std::move(stop)), until_(std::chrono::steady_clock::now() + limit),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without an eventfd a stop is still seen, at the latest at the next slice of the wait.
    if (wake_ && stop_.stop_possible()) onStop_.emplace(stop_, Wake{wake_.Get()});
}

std::chrono::milliseconds ExchangeDeadline::Left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

ExchangeDeadline::Wait ExchangeDeadline::WaitFor(int fd, short events) const {
    constexpr std::chrono::milliseconds kSlice{250};
    for (;;) {
        if (StopRequested()) return Wait::Stopped;
        const auto left = Left();
        if (left.count() == 0) return Wait::Expired;
        std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{wake_.Get(), POLLIN, 0}};
        const nfds_t count = wake_ ? 2 : 1;
        const int ready = ::poll(fds.data(), count, static_cast<int>(std::min(left, kSlice).count()));
        if (ready < 0 && errno != EINTR) return Wait::Ready;  // the next call on fd reports it
        if (ready > 0 && fds[0].revents != 0) return Wait::Ready;
    }
}

}  // namespace corvane
