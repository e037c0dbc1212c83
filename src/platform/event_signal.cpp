/*
 * Wakes a waiting thread through a non-blocking eventfd whose count Signal raises and Drain reads
 * back to zero, with a poll loop that restarts after EINTR.
 */
#include "platform/event_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace corvane {

UniqueFd CheckedFd(int fd, const char* what) {
    if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
    return UniqueFd(fd);
}

EventSignal::EventSignal() : fd_(CheckedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd")) {}

void EventSignal::Signal() const {
    const std::uint64_t one = 1;
    // A count already at its limit gives EAGAIN, which ends the loop; the descriptor is readable
    // then, so the waiter still wakes.
    while (::write(fd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void EventSignal::Drain() const { corvane::Drain(fd_.Get()); }

void Drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

int PollRetrying(std::span<pollfd> fds, int timeoutMs) {
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

}  // namespace corvane
