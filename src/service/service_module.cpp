/*
 * Runs the service on three threads. Run's thread polls the timers, the network watch and the quit
 * event and runs the timer and network checks; the dispatcher turns signals into requests; the
 * service thread starts everything, makes the first check and then works through the request
 * queue, which requestMutex_ guards. Settings reach the poll loop as flags followed by a signal of
 * settingsChanged_, and the network watch belongs to that loop. A stop travels from the signal to
 * the queue, ends the service thread, then the dispatcher, and last the poll loop.
 */
#include "service/service_module.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/errors.h"
#include "core/program_paths.h"
#include "core/service_name.h"
#include "platform/event_log.h"
#include "platform/process_control.h"
#include "platform/service_manager.h"
#include "service/dns_commands.h"
#include "service/lookup_settings.h"
#include "service/recommended_sources_seed.h"
#include "service/regional_settings_loader.h"
#include "service/service_journal.h"

namespace corvane {

namespace {

constexpr const char* kDesktopProgramName = "Corvane";

// The stop requests, and SIGHUP for a reload.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// Fires once, as it_interval stays zero. A due time already past comes in as zero or negative and
// is raised to 1 ns, since a zero it_value would disarm the timer. 2.5 s becomes tv_sec 2 and
// tv_nsec 500000000.
void ArmOnce(int timerFd, std::chrono::steady_clock::duration in) {
    itimerspec spec{};
    const auto nanos = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(in).count());
    spec.it_value.tv_sec = nanos / 1'000'000'000;
    spec.it_value.tv_nsec = nanos % 1'000'000'000;
    ::timerfd_settime(timerFd, 0, &spec, nullptr);
}

}  // namespace

TCorvaneSvc::TCorvaneSvc() : steps_(DefaultWatchCycleSteps(context_, lookup_)) {
    timerFd_ = CheckedFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create");
    networkTimerFd_ = CheckedFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create");
    context_.checks.SetCheck([this](CheckTrigger trigger) { return ReportedCheck(context_, steps_, trigger); });
    context_.requestReload = [this] { return RequestReload(); };
    // The hive is not open yet, so this interval holds until ApplyCheckSettings arms the timer
    // again; ticks before the first check has ended are ignored, as timerChecksAllowed_ is still
    // unset.
    ArmTimer(env::CheckInterval());
}

// Ticks at the module's creation plus whole intervals, the next one still to come.
void TCorvaneSvc::ArmTimer(std::chrono::milliseconds interval) {
    const auto now = std::chrono::steady_clock::now();
    // The schedule counts from created_, so arming the timer again on a save does not shift it:
    // with an interval of 30 minutes and 47 minutes gone, 47 / 30 is 1, plus 1 is 2, and the next
    // tick falls at 60, 13 minutes from now. The interval is a divisor here and must be above
    // zero.
    const auto next = created_ + ((now - created_) / interval + 1) * interval;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(interval - seconds);
    const auto first = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
    itimerspec spec{};
    spec.it_interval.tv_sec = seconds.count();
    spec.it_interval.tv_nsec = nanos.count();
    spec.it_value.tv_sec = first.count() / 1'000'000'000;
    spec.it_value.tv_nsec = first.count() % 1'000'000'000;
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    if (::timerfd_settime(timerFd_.Get(), 0, &spec, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }
    context_.checks.SetTimerSchedule(createdWall_, interval);
    context_.metrics.NoteCheckInterval(interval);
}

TCorvaneSvc::~TCorvaneSvc() {
    ServiceDestroy();
    networkWatch_.reset();
}

int TCorvaneSvc::Run() {
    // Only the dispatcher takes the signals; every thread started from here inherits the
    // blocked mask.
    sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    std::jthread dispatcher([this] { DispatcherThread(); });

    enum { kTimer, kQuit, kSettings, kNetworkTimer, kNetworkNews, kRouterNews, kCount };
    for (;;) {
        // Built anew each turn because FollowNetworkSetting may make or drop the watch. poll
        // ignores an entry whose descriptor is -1 and leaves its revents zero.
        pollfd fds[kCount] = {{timerFd_.Get(), POLLIN, 0},
                              {quit_.Fd(), POLLIN, 0},
                              {settingsChanged_.Fd(), POLLIN, 0},
                              {networkTimerFd_.Get(), POLLIN, 0},
                              {networkWatch_ ? networkWatch_->Fd() : -1, POLLIN, 0},
                              {networkWatch_ ? networkWatch_->RouterFd() : -1, POLLIN, 0}};
        if (PollRetrying(fds) < 0) break;
        if (fds[kQuit].revents & POLLIN) break;
        if (fds[kSettings].revents & POLLIN) {
            settingsChanged_.Drain();
            FollowNetworkSetting();
        }
        if (fds[kNetworkNews].revents & POLLIN) TakeNetworkNews();
        if (fds[kRouterNews].revents & POLLIN) {
            networkWatch_->TakeRouterNews(std::chrono::steady_clock::now());
            ArmNetworkTimer();
        }
        if (fds[kNetworkTimer].revents & POLLIN) {
            Drain(networkTimerFd_.Get());
            RunNetworkCheck();
        }
        if (fds[kTimer].revents & POLLIN) {
            Drain(timerFd_.Get());
            Timer1Timer();
            // Ticks that fell due while that check ran are dropped.
            Drain(timerFd_.Get());
        }
    }
    // The dispatcher has joined the service thread by the time it ends, so exitCode_ has its last
    // value when it is read.
    dispatcher.join();
    return exitCode_;
}

// Runs on the poll loop's thread after ApplyCheckSettings has signalled. An existing watch is kept
// rather than made again; the router setting is passed on each time, since it can change while the
// watch lives.
void TCorvaneSvc::FollowNetworkSetting() {
    if (!networkChecksWanted_) {
        networkWatch_.reset();
    } else if (!networkWatch_) {
        networkWatch_ = std::make_unique<NetworkWatch>(context_.settings.Get(&TServiceSettings::WatchPublicIPv6));
    }
    if (networkWatch_) networkWatch_->FollowRouter(routerWatchWanted_, std::chrono::seconds(routerPollSeconds_.load()));
    ArmNetworkTimer();
}

void TCorvaneSvc::TakeNetworkNews() {
    // Settings are followed earlier in the same turn of the loop, so the watch whose news was
    // reported may be gone by now.
    if (!networkWatch_) return;
    networkWatch_->TakeNews(std::chrono::steady_clock::now(), context_.settings.Get(&TServiceSettings::WatchPublicIPv6));
    ArmNetworkTimer();
}

void TCorvaneSvc::ArmNetworkTimer() {
    const auto due = networkWatch_ ? networkWatch_->Due() : std::nullopt;
    if (!due) {
        const itimerspec off{};
        ::timerfd_settime(networkTimerFd_.Get(), 0, &off, nullptr);
        return;
    }
    ArmOnce(networkTimerFd_.Get(), *due - std::chrono::steady_clock::now());
}

void TCorvaneSvc::RunNetworkCheck() {
    if (!networkWatch_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto due = networkWatch_->Due();
    // The due time is read again, since news taken after the timer fired may have moved it; a
    // check not yet due is left to the timer armed below.
    if (due && *due <= now) {
        networkWatch_->NoteCheckStarted(now);
        LogCheckError(context_.checks.Run(CheckTrigger::Network));
    }
    ArmNetworkTimer();
}

void TCorvaneSvc::DispatcherThread() {
    pthread_setname_np(pthread_self(), "cv-dispatcher");
    sigset_t handled = HandledSignals();
    const UniqueFd signals(::signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK));

    ReportStartPending();
    std::jthread service([this] { ServiceThread(); });

    pollfd fds[2] = {{signals.Get(), POLLIN, 0}, {serviceDone_.Fd(), POLLIN, 0}};
    // Without a signal descriptor just the second entry is polled; the span still points into fds,
    // so fds[1] gets its revents either way.
    const std::span<pollfd> watch = signals ? std::span<pollfd>(fds) : std::span<pollfd>(fds + 1, 1);
    for (;;) {
        if (PollRetrying(watch) < 0) break;
        if (fds[1].revents & POLLIN) break;
        if (signals && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            while (::read(signals.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGHUP) {
                    NoteReloadRequest();
                    continue;
                }
                // A lookup that hangs would keep the stop waiting; it gives up now, and the
                // request itself is handled once the check has returned.
                lookup_.RequestStop();
                context_.stopping.request_stop();
                QueueRequest(info.ssi_signo == SIGINT ? Request::Shutdown : Request::Stop);
            }
        }
    }
    service.join();
    // Signalled after the join, so it tells the poll loop that the service thread is done.
    quit_.Signal();
}

void TCorvaneSvc::ServiceThread() {
    pthread_setname_np(pthread_self(), "cv-service");
    try {
        ServiceStart();
    } catch (...) {
        // A start that fails does not report running. serviceDone_ is signalled on this path too,
        // or the dispatcher would wait on and the process would not end.
        WriteEventLog(kServiceName, EventType::Error, "Service failed on start: " + ErrorMessage(std::current_exception()));
        exitCode_ = 1;
        ReportStopped();
        serviceDone_.Signal();
        return;
    }
    ReportRunning();
    try {
        ServiceExecute();
    } catch (...) {
        WriteEventLog(kServiceName, EventType::Error,
                      "Service failed on execute: " + ErrorMessage(std::current_exception()));
        exitCode_ = 1;
    }
    // Requests still queued are handled without waiting for more.
    for (;;) {
        std::unique_lock lock(requestMutex_);
        if (requests_.empty()) break;
        Request request = requests_.front();
        requests_.pop_front();
        lock.unlock();
        if (request != Request::Reload) HandleRequest(request);  // no reload on the way out
    }
    // started_ is set right after the start entry is written, so a stop entry appears just for a
    // run that has one.
    if (started_) WriteEventLog(kServiceName, EventType::Information, StoppedEntry());
    ReportStopped();
    serviceDone_.Signal();
}

std::future<void> TCorvaneSvc::RequestReload() {
    std::future<void> done;
    {
        std::lock_guard lock(requestMutex_);
        // The promise and its request go in under one lock. A reload that begins after this
        // answers the caller, even one queued by somebody else; the request queued here then still
        // runs a reload of its own.
        done = reloadWaiters_.emplace_back().get_future();
        requests_.push_back(Request::Reload);
    }
    requestReady_.notify_one();
    return done;
}

void TCorvaneSvc::QueueRequest(Request request) {
    {
        std::lock_guard lock(requestMutex_);
        requests_.push_back(request);
    }
    requestReady_.notify_one();
}

void TCorvaneSvc::NoteReloadRequest() {
    {
        std::lock_guard lock(requestMutex_);
        // SIGHUPs are not queued one by one: they go to reloads_, whose due time NextRequest turns
        // into a Reload.
        reloads_.NoteChange(std::chrono::steady_clock::now());
    }
    requestReady_.notify_one();
}

// Waits for the next thing to do. Queued requests go before a noted SIGHUP, so a stop is not held
// up by a reload still waiting for its time. Each wake goes round the loop and looks at the queue
// and the due time again, which also covers a wake without cause.
TCorvaneSvc::Request TCorvaneSvc::NextRequest() {
    std::unique_lock lock(requestMutex_);
    for (;;) {
        if (!requests_.empty()) {
            const Request request = requests_.front();
            requests_.pop_front();
            return request;
        }
        const auto due = reloads_.Due();
        const auto now = std::chrono::steady_clock::now();
        if (due && *due <= now) {
            reloads_.NoteCheckStarted(now);
            return Request::Reload;
        }
        if (due) requestReady_.wait_until(lock, *due);
        else requestReady_.wait(lock);
    }
}

bool TCorvaneSvc::HandleRequest(Request request) {
    switch (request) {
        case Request::Stop:
        case Request::Shutdown:
            ReportStopPending();
            return true;
        case Request::Reload:
            Reload();
            return false;
    }
    return false;
}

void TCorvaneSvc::ServiceStart() {
    const auto hivePath = env::RegistryPath();
    context_.hive = std::make_unique<Hive>(hivePath);
    // Comes before the lookup settings are read, so the first check on a new hive already has the
    // seeded sources.
    if (SeedRecommendedSources(*context_.hive, ProgramDirectory() / kRecommendedSourcesFile)) {
        WriteEventLog(kServiceName, EventType::Information, "The new registry got the recommended address sources");
    }
    context_.protector = std::make_unique<DataProtector>(MachineKeyPathFor(hivePath));
    RemoveLeftoverKeyFiles(MachineKeyPathFor(hivePath));
    context_.regional = LoadRegionalSettings(*context_.hive);
    StartDnsUpdater(context_);
    const std::uint16_t port = env::ControlPort();
    controlServer_ = std::make_unique<ControlServer>(context_, port, env::ControlTimeout().value_or(kControlConnectionTime));
    // The package's socket unit holds the port across restarts; started otherwise, the service binds it.
    if (UniqueFd activated = TakeActivatedListener(port)) controlServer_->UseListeningSocket(std::move(activated));
    controlServer_->Start();
}

void TCorvaneSvc::ServiceExecute() {
    context_.providers.LoadProviderTable(*context_.hive);
    ReadSettingsFromRegistry(context_.settings, context_.Storage());
    context_.settings.Set(&TServiceSettings::ComputerName, steps_.lookupComputerName());
    context_.settings.Set(&TServiceSettings::LocalIPAddress, steps_.lookupLocalIPAddress());
    const CheckSettings checks = ReadCheckSettings(*context_.hive);
    ApplyCheckSettings(checks);
    WriteEventLog(kServiceName, EventType::Information, StartedEntry(ReadLookupSettings(*context_.hive), checks));
    started_ = true;
    // Connections that came before this point waited: none of them sees blank settings.
    if (controlServer_) controlServer_->AcceptRequests();
    // What a crash cut short comes before anything new: the first check compares with its address.
    const CheckRun first = context_.checks.Run(CheckTrigger::Start, [this] { FinishPendingChange(context_, steps_); });
    // A first check that fails ends the service: ServiceThread logs the error and sets exit code
    // 1. Errors of later checks go to LogCheckError and the service goes on.
    if (first.error) std::rethrow_exception(first.error);
    timerChecksAllowed_ = true;

    for (;;) {
        if (HandleRequest(NextRequest())) return;
    }
}

void TCorvaneSvc::Timer1Timer() {
    if (!timerChecksAllowed_) return;
    if (auto run = context_.checks.RunIfIdle(CheckTrigger::Timer)) LogCheckError(*run);
}

// The flags are set before the signal, so the poll loop finds the new values when it wakes. The
// network watch is not touched here, since it belongs to that loop's thread.
void TCorvaneSvc::ApplyCheckSettings(const CheckSettings& settings) {
    ArmTimer(settings.interval);
    networkChecksWanted_ = settings.onNetworkChange;
    routerWatchWanted_ = settings.watchRouter;
    routerPollSeconds_ = settings.routerPoll.count();
    settingsChanged_.Signal();
}

void TCorvaneSvc::Reload() {
    // Whoever asked before this reload began is answered by it.
    std::vector<std::promise<void>> waiters;
    {
        std::lock_guard lock(requestMutex_);
        // Requests that come after the swap find an empty list and queue a reload of their own, so
        // they are not answered with settings read before they asked.
        waiters.swap(reloadWaiters_);
    }
    WriteEventLog(kServiceName, EventType::Information,
                  waiters.empty() ? "Reloading the settings (SIGHUP)" : "Reloading the settings (asked on the control port)");
    // Read while no check runs: a check writes the public address the reload reads.
    auto reread = [this, &waiters] {
        try {
            context_.providers.LoadProviderTable(*context_.hive);
            ReloadSettingsFromRegistry(context_.settings, context_.Storage());
        } catch (...) {
            WriteEventLog(kServiceName, EventType::Error,
                          "The settings could not be reloaded; the service goes on with those it had: " +
                              ErrorMessage(std::current_exception()));
        }
        ApplyCheckSettings(ReadCheckSettings(*context_.hive));
        // The futures become ready only after the timer and the flags have been set from the new
        // read.
        for (auto& waiter : waiters) waiter.set_value();
        waiters.clear();
    };
    LogCheckError(context_.checks.Run(CheckTrigger::Reload, reread));
}

void TCorvaneSvc::ServiceDestroy() {
    // Null when the start failed before the server was made.
    if (controlServer_) controlServer_->Stop();
}

// Only the desktop programs of this installation: other copies on the machine (a developer's
// build, another installation) are left running.
void TCorvaneSvc::ServiceBeforeUninstall() {
    (void)TerminateProcessesByName(ProgramDirectory() / kDesktopProgramName);
}

}  // namespace corvane
