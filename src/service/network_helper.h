#pragma once
// The service's end of the network helper: starts a fresh helper when a request comes and none
// runs, sends the request, waits for its result up to the request's time-out, and ends the
// helper when no other request waits for it. A helper that dies, hangs or answers nonsense is
// ended; that is the request's failure (one error entry in the event log naming its kind, never
// its fields), and the next request gets a fresh helper.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>

#include "core/errors.h"
#include "core/file_descriptor.h"
#include "helper/helper_messages.h"

namespace corvane {

class NetworkHelperFailure : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

// A stop request ended the exchange: the helper is ended, and that is no failure of it.
class NetworkHelperStopped : public CorvaneError {
public:
    using CorvaneError::CorvaneError;
};

class NetworkHelper {
public:
    // The helper program; by default CorvaneHelper beside the running program.
    explicit NetworkHelper(std::filesystem::path program = DefaultProgram());
    ~NetworkHelper();
    NetworkHelper(const NetworkHelper&) = delete;
    NetworkHelper& operator=(const NetworkHelper&) = delete;

    static std::filesystem::path DefaultProgram();

    // The helper's answer (a Failed answer included). NetworkHelperFailure when the helper could
    // not be started, died or took longer than timeout; NetworkHelperStopped at a stop request.
    helper::Message Exchange(const helper::Message& request, std::chrono::milliseconds timeout,
                             std::stop_token stop = {});

    // The helper's process id while one runs, else 0.
    pid_t Running() const;
    // How the last helper ended ("it exited with status 0" when it ended cleanly when idle).
    std::string LastEnd() const;

private:
    void Start();
    // Closes the socket, and kills the helper unless it ends by itself within grace.
    // Answers how it ended, for a failure's text.
    std::string End(std::chrono::milliseconds grace);

    std::filesystem::path program_;
    mutable std::mutex mutex_;
    std::atomic<int> waiting_{0};
    pid_t pid_ = 0;
    UniqueFd socket_;
    std::string lastEnd_;
};

// The one helper the service's exchanges go through.
NetworkHelper& ServiceNetworkHelper();

}  // namespace corvane
