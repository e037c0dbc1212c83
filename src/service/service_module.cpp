#include "service/service_module.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "core/environment.h"
#include "core/errors.h"
#include "core/program_paths.h"
#include "platform/event_log.h"
#include "platform/process_control.h"
#include "platform/service_manager.h"
#include "platform/systemd_unit.h"
#include "service/dns_commands.h"
#include "service/regional_settings_loader.h"

namespace corvane {

namespace {

constexpr const char* kDesktopProgramName = "Corvane";

int CheckedFd(int fd, const char* what) {
    if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
    return fd;
}

void Signal(int eventFd) {
    const std::uint64_t one = 1;
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

}  // namespace

TCorvaneSvc::TCorvaneSvc() : steps_(DefaultWatchCycleSteps(context_, lookup_)) {
    timerFd_ = CheckedFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK), "timerfd_create");
    quitFd_ = CheckedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");
    serviceDoneFd_ = CheckedFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), "eventfd");

    const auto interval = env::CheckInterval();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(interval - seconds);
    itimerspec spec{};
    spec.it_interval.tv_sec = seconds.count();
    spec.it_interval.tv_nsec = nanos.count();
    spec.it_value = spec.it_interval;
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    if (::timerfd_settime(timerFd_, 0, &spec, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "timerfd_settime");
    }
}

TCorvaneSvc::~TCorvaneSvc() {
    ServiceDestroy();
    for (int fd : {timerFd_, quitFd_, serviceDoneFd_}) {
        if (fd >= 0) ::close(fd);
    }
}

int TCorvaneSvc::Run() {
    // Only the dispatcher takes the stop signals; every thread started from here inherits
    // the blocked mask.
    sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::jthread dispatcher([this] { DispatcherThread(); });

    pollfd fds[2] = {{timerFd_, POLLIN, 0}, {quitFd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            DrainTimer();
            Timer1Timer();
            // Ticks that fell due while that check ran are dropped.
            DrainTimer();
        }
    }
    dispatcher.join();
    return exitCode_;
}

void TCorvaneSvc::DrainTimer() {
    std::uint64_t expirations = 0;
    while (::read(timerFd_, &expirations, sizeof expirations) > 0) {
    }
}

void TCorvaneSvc::DispatcherThread() {
    pthread_setname_np(pthread_self(), "cv-dispatcher");
    sigset_t stopSignals = StopSignals();
    int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    ReportStartPending();
    std::jthread service([this] { ServiceThread(); });

    pollfd fds[2] = {{signalFd, POLLIN, 0}, {serviceDoneFd_, POLLIN, 0}};
    const nfds_t count = signalFd >= 0 ? 2 : 1;
    pollfd* watch = signalFd >= 0 ? fds : fds + 1;
    for (;;) {
        if (::poll(watch, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) break;
        if (signalFd >= 0 && (fds[0].revents & POLLIN)) {
            signalfd_siginfo info{};
            while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                // A lookup that hangs would keep the stop waiting; it gives up now, and the
                // request itself is handled once the check has returned.
                lookup_.RequestStop();
                context_.stopping.request_stop();
                QueueRequest(info.ssi_signo == SIGINT ? Request::Shutdown : Request::Stop);
            }
        }
    }
    service.join();
    if (signalFd >= 0) ::close(signalFd);
    Signal(quitFd_);
}

void TCorvaneSvc::ServiceThread() {
    pthread_setname_np(pthread_self(), "cv-service");
    try {
        ServiceStart();
    } catch (...) {
        WriteEventLog(kServiceName, EventType::Error, "Service failed on start: " + MessageOf(std::current_exception()));
        exitCode_ = 1;
        ReportStopped();
        Signal(serviceDoneFd_);
        return;
    }
    ReportRunning();
    try {
        ServiceExecute();
    } catch (...) {
        WriteEventLog(kServiceName, EventType::Error,
                      "Service failed on execute: " + MessageOf(std::current_exception()));
        exitCode_ = 1;
    }
    // Requests still queued are handled without waiting for more.
    for (;;) {
        std::unique_lock lock(requestMutex_);
        if (requests_.empty()) break;
        Request request = requests_.front();
        requests_.pop_front();
        lock.unlock();
        HandleRequest(request);
    }
    ReportStopped();
    Signal(serviceDoneFd_);
}

void TCorvaneSvc::QueueRequest(Request request) {
    {
        std::lock_guard lock(requestMutex_);
        requests_.push_back(request);
    }
    requestReady_.notify_one();
}

bool TCorvaneSvc::HandleRequest(Request request) {
    switch (request) {
        case Request::Stop:
        case Request::Shutdown:
            ReportStopPending();
            return true;
    }
    return false;
}

void TCorvaneSvc::ServiceStart() {
    const auto hivePath = env::RegistryPath();
    context_.hive = std::make_unique<Hive>(hivePath);
    context_.protector = std::make_unique<DataProtector>(MachineKeyPathFor(hivePath));
    RemoveLeftoverKeyFiles(MachineKeyPathFor(hivePath));
    context_.regional = LoadRegionalSettings(*context_.hive);
    StartDnsUpdater(context_);
    controlServer_ = std::make_unique<ControlServer>(context_, env::ControlPort(), env::ControlTimeout().value_or(kControlConnectionTime));
    controlServer_->Start();
}

void TCorvaneSvc::ServiceExecute() {
    context_.providers.LoadProviderTable(*context_.hive);
    ReadSettingsFromRegistry(context_.settings, context_.Storage());
    context_.settings.Set(&TServiceSettings::ComputerName, steps_.lookupComputerName());
    context_.settings.Set(&TServiceSettings::LocalIPAddress, steps_.lookupLocalIPAddress());
    // Connections that came before this point waited: none of them sees blank settings.
    if (controlServer_) controlServer_->AcceptRequests();
    // What a crash cut short comes before anything new: the first check compares with its address.
    FinishPendingChange(context_, steps_);
    CheckAndUpdateMetrics(context_, steps_);
    timerChecksAllowed_ = true;

    for (;;) {
        std::unique_lock lock(requestMutex_);
        requestReady_.wait(lock, [this] { return !requests_.empty(); });
        Request request = requests_.front();
        requests_.pop_front();
        lock.unlock();
        if (HandleRequest(request)) return;
    }
}

void TCorvaneSvc::Timer1Timer() {
    if (!timerChecksAllowed_) return;
    try {
        CheckAndUpdateMetrics(context_, steps_);
    } catch (...) {
        WriteEventLog(ExecutableFileName(), EventType::Error, MessageOf(std::current_exception()));
    }
}

void TCorvaneSvc::ServiceDestroy() {
    if (controlServer_) controlServer_->Stop();
}

// Only the desktop programs of this installation: other copies on the machine (a developer's
// build, another installation) are left running.
void TCorvaneSvc::ServiceBeforeUninstall() {
    (void)TerminateProcessesByName(ProgramDirectory() / kDesktopProgramName);
}

}  // namespace corvane
