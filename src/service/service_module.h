#pragma once
// The service module: its threads, its timer and its handlers.
//
// Threads: the application thread (the one that calls Run) runs the event loop with the
// check timer; a dispatcher thread waits for SIGTERM/SIGINT and queues them as stop
// requests; a service thread runs ServiceStart, ServiceExecute (loads, the first check, then
// the request queue). The control server adds its own threads; it listens from the start but
// serves requests only once the provider table and the settings are loaded.
//
// The timer counts from the module's creation and is never re-armed. Two checks never
// overlap: ticks that fall due before the first check has finished, or while a timer check
// runs, are dropped, and the next check comes at the next tick of the original schedule.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "service/control_server.h"
#include "service/public_ip_lookup.h"
#include "service/service_context.h"
#include "service/watch_cycle.h"

namespace corvane {

class TCorvaneSvc {
public:
    // Arms the timer (env::CheckInterval()); nothing else starts yet.
    TCorvaneSvc();
    ~TCorvaneSvc();  // ServiceDestroy
    TCorvaneSvc(const TCorvaneSvc&) = delete;
    TCorvaneSvc& operator=(const TCorvaneSvc&) = delete;

    // Runs the service until it stops: 0 after a stop request, 1 when the start or the
    // execution failed. Call on the process's main thread, before any other thread exists.
    int Run();

    void ServiceStart();
    void ServiceExecute();
    void Timer1Timer();
    void ServiceDestroy();
    static void ServiceBeforeUninstall();

    ServiceContext& Context() { return context_; }

private:
    enum class Request { Stop, Shutdown };

    void DispatcherThread();
    void ServiceThread();
    void QueueRequest(Request request);
    bool HandleRequest(Request request);  // true when the service is to terminate
    void DrainTimer();

    ServiceContext context_;
    PublicIPLookup lookup_;
    WatchCycleSteps steps_;
    std::unique_ptr<ControlServer> controlServer_;

    int timerFd_ = -1;
    int quitFd_ = -1;         // the dispatcher tells the event loop to end
    int serviceDoneFd_ = -1;  // the service thread tells the dispatcher it has ended
    int exitCode_ = 0;

    std::mutex requestMutex_;
    std::condition_variable requestReady_;
    std::deque<Request> requests_;

    std::atomic<bool> timerChecksAllowed_{false};
};

}  // namespace corvane
