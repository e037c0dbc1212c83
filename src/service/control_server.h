#pragma once
// The control server: 127.0.0.1 only, one command per connection, each connection on a
// thread of its own (threads are reused once their connection is done).
//
// Who is served: root and the members of the group "corvane" (see platform/peer_credentials.h).
// The GetSettings reply carries both passwords in the clear, so any other local user's
// connection is closed without a reply.
//
// Before the service has loaded its tables, GetSettings and UpdateStatus answer from the
// record's initial values, and GetCellularProviders answers the empty counted list
// (00 00 00 00), the same answer as for a missing carrier key: the desktop program then shows
// an empty carrier list, exactly as it does for a connection closed without a reply.
//
// Threads: a connection goes to an idle worker thread when there is one, else to a new
// thread; there is no cap, so idle connections never hold up others. Workers idle beyond a
// few exit after a short while, so memory comes back down after a burst. If no thread can be
// had, only that connection is closed.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "service/service_context.h"

namespace corvane {

class ControlServer {
public:
    ControlServer(ServiceContext& context, std::uint16_t port);
    ~ControlServer();  // Stop()
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds and listens (backlog 15). Throws CorvaneError with the system's message when the
    // port cannot be bound; nothing is left listening then. Also raises the process's soft
    // limit of open files to its hard limit, since every connection holds one.
    void Start();
    // Stops listening, closes open connections and waits for their threads.
    void Stop();

    // Worker threads alive now, busy or idle (for monitoring and tests).
    std::size_t WorkerThreads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
