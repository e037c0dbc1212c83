#pragma once
// The one way threads of the service wake each other: an eventfd that one thread signals and
// another waits on with poll(2) or epoll(7), and the one poll loop that goes on after a signal
// handler's interruption.
#include <poll.h>

#include <span>

#include "core/file_descriptor.h"

namespace corvane {

class EventSignal {
public:
    // Throws std::system_error when no eventfd can be made.
    EventSignal();

    int Fd() const { return fd_.Get(); }
    // Makes the descriptor readable until it is drained; never blocks.
    void Signal() const;
    // Takes every signal so far.
    void Drain() const;

private:
    UniqueFd fd_;
};

// Reads an eventfd or a timerfd (non-blocking) until nothing is left.
void Drain(int fd);

// poll(2) on the descriptors, again after EINTR. The number of ready ones, or -1 (errno set).
int PollRetrying(std::span<pollfd> fds, int timeoutMs = -1);

// A descriptor just made, or std::system_error naming what made it.
UniqueFd CheckedFd(int fd, const char* what);

}  // namespace corvane
