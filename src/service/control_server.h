#pragma once
// The control server: 127.0.0.1 only, one command per connection, each connection on a
// thread of its own (threads are reused once their connection is done).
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
    // port cannot be bound; nothing is left listening then.
    void Start();
    // Stops listening, closes open connections and waits for their threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
