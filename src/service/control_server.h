#pragma once
// The control server: 127.0.0.1 only, one command per connection.
//
// Who is served: root, the service's own user and the members of the group "corvane" (see
// platform/peer_credentials.h). The GetSettings reply carries both passwords in the clear, so
// the peer is checked as its connection is accepted, and anyone else's connection is closed at
// once, before anything is read, without a thread or a buffer of its own.
//
// Threads: acceptors sleep in epoll_wait(2) on the listening socket (EPOLLEXCLUSIVE), and the
// kernel wakes one per connection; it checks the peer, reads the request and answers it itself, so no request is
// handed from one thread to another. A connection whose request has not fully arrived, or
// whose reply does not fit the socket yet, goes to an epoll set where waiters sleep, and holds
// no thread meanwhile, so a client that never finishes its line holds up no other. Idle, every
// thread sleeps without a time-out. The acceptors grow while all of them are busy, up to one
// per core (at least two): more would only take turns. A command that may wait (a save, held
// up while another process holds the hive) first adds a thread of its kind when none is idle,
// up to kMostServerThreads in all, so reads never queue behind a blocked save. A thread that
// cannot be created leaves the threads as they are; the work goes on.
//
// Requests are served only once AcceptRequests has been called, when the service has loaded
// its settings and its provider table: connections that arrive earlier are checked and then
// wait, so no client ever sees the record's blank initial values.
//
// A connection still waiting for its request, or for its reply to be read, when its time is up
// (counted from when requests are served) is closed, so idle and slow clients cannot pile up.
//
// Failed and refused commands, and closed late connections, leave a warning in the event log
// (service/command_failure_log.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/file_descriptor.h"
#include "service/service_context.h"

namespace corvane {

inline constexpr std::size_t kMostServerThreads = 8;
// A connection's time for its whole request and for the reading of its reply.
inline constexpr std::chrono::milliseconds kControlConnectionTime{15000};

class ControlServer {
public:
    ControlServer(ServiceContext& context, std::uint16_t port,
                  std::chrono::milliseconds timeout = kControlConnectionTime);
    ~ControlServer();  // Stop()
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Serves on this listener (one the service manager passed) instead of binding its own;
    // call before Start. The server works on a copy, so the listener outlives a Stop.
    void UseListeningSocket(UniqueFd listener);
    // Binds and listens (backlog 15), or takes the listener given. Throws CorvaneError with the system's message when the
    // port cannot be bound; nothing is left listening then. Also raises the process's soft
    // limit of open files to its hard limit, since every connection holds one.
    void Start();
    // From now on requests are read and answered, those that waited included.
    void AcceptRequests();
    // Stops listening, closes open connections and waits for the threads.
    void Stop();

    // Server threads alive now (for monitoring and tests).
    std::size_t Threads() const;
    // Connections open now, waiting for their request, their turn or their reply.
    std::size_t OpenConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
