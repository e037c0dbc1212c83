#pragma once
// The service module: its threads, its timer and its handlers.
//
// Threads: the application thread (the one that calls Run) runs the event loop with the
// check timer and the network's news (network_watch.h), and runs the checks of both; a
// dispatcher thread waits for SIGTERM/SIGINT, queued as stop requests, and SIGHUP, a reload
// (a burst of them coalesced into one, as the network's news is); a service thread runs ServiceStart, ServiceExecute (loads, the first check, then
// the request queue, reloads included). The control server adds its own threads, where Check
// Now runs; it listens from the start but serves requests only once the provider table and
// the settings are loaded.
//
// The timer's ticks fall at the module's creation plus whole intervals (CheckIntervalMinutes,
// read at start and on every reload). Checks run one at a time (CheckRunner): ticks that fall
// due before the first check has finished, or while another check runs, are dropped, and the
// next check comes at the next tick of the schedule. A check on the network's news or a reload
// waits for the one that runs and then runs, since the news may have come after its lookup.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "core/file_descriptor.h"
#include "platform/event_signal.h"
#include "service/check_settings.h"
#include "service/control_server.h"
#include "service/network_check_schedule.h"
#include "service/network_watch.h"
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
    // Re-reads every setting from the hive, then checks at once (SIGHUP).
    void Reload();
    void ServiceDestroy();
    static void ServiceBeforeUninstall();

    ServiceContext& Context() { return context_; }

private:
    enum class Request { Stop, Shutdown, Reload };

    std::future<void> RequestReload();  // ServiceContext::requestReload

    void DispatcherThread();
    void ServiceThread();
    void QueueRequest(Request request);
    void NoteReloadRequest();
    // The next request, or Reload once the reloads noted are due; waits for either.
    Request NextRequest();
    bool HandleRequest(Request request);  // true when the service is to terminate
    // The check settings in force: the timer re-armed on its schedule, the network watch
    // started or ended by the event loop.
    void ApplyCheckSettings(const CheckSettings& settings);
    void ArmTimer(std::chrono::milliseconds interval);
    // Event loop: the network watch as the settings want it, and its news.
    void FollowNetworkSetting();
    void TakeNetworkNews();
    void RunNetworkCheck();
    void ArmNetworkTimer();

    ServiceContext context_;
    PublicIPLookup lookup_;
    WatchCycleSteps steps_;
    std::unique_ptr<ControlServer> controlServer_;

    UniqueFd timerFd_;
    UniqueFd networkTimerFd_;       // when the check on the network's news is due
    EventSignal settingsChanged_;   // the service thread tells the event loop the settings changed
    EventSignal quit_;              // the dispatcher tells the event loop to end
    EventSignal serviceDone_;       // the service thread tells the dispatcher it has ended
    int exitCode_ = 0;

    std::mutex requestMutex_;
    std::condition_variable requestReady_;
    std::deque<Request> requests_;
    // SIGHUPs, coalesced as the network's news is: a burst gives one re-read and one check.
    NetworkCheckSchedule reloads_;  // under requestMutex_
    // Who waits for the next reload's settings to be in force (under requestMutex_).
    std::vector<std::promise<void>> reloadWaiters_;

    std::atomic<bool> timerChecksAllowed_{false};
    bool started_ = false;  // the start entry was written, so the stop gets one (service thread)
    std::atomic<bool> networkChecksWanted_{false};
    std::atomic<bool> routerWatchWanted_{false};
    std::atomic<long long> routerPollSeconds_{0};
    std::unique_ptr<NetworkWatch> networkWatch_;  // event loop only
    const std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    const std::chrono::system_clock::time_point createdWall_ = std::chrono::system_clock::now();
};

}  // namespace corvane
