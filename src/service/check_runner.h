#pragma once
// The one way every check runs, whoever asks for it (the start, the timer, the network's
// news, Check Now, a reload): never two at once, and the last one's report kept for the
// clients.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/check_report.h"

namespace corvane {

// A check's report, and the error that ended it (also in the report's reason), for the caller
// to deal with: the first check's error stops the service, any later one is logged.
struct CheckRun {
    CheckReport report;
    std::exception_ptr error;
};

// A check's error in the event log, as a timer check's is written: the message alone, with
// the program's file name as the source. Nothing for a run without an error.
void LogCheckError(const CheckRun& run);
void LogCheckError(const std::exception_ptr& error);

class CheckRunner {
public:
    using Check = std::function<CheckRun(CheckTrigger)>;

    // The check; set once, before anyone asks for a check.
    void SetCheck(Check check) { check_ = std::move(check); }

    // Waits for the check that runs, if any, then runs one: it sees what changed meanwhile.
    // `first`, when given, runs just before it while no check runs (a reload of the settings
    // that a check writes as well, a change a crash left unfinished); an error it raises ends
    // the run as the check's own would, without the check.
    CheckRun Run(CheckTrigger trigger, const std::function<void()>& first = {});
    // Runs a check unless one runs already; then nothing.
    std::optional<CheckRun> RunIfIdle(CheckTrigger trigger);
    // The report of the check that runs, once it ends; when none runs, a new check's.
    CheckRun RunOrJoin(CheckTrigger trigger);

    // The timer's schedule, for the next check due: ticks at start + k * interval.
    void SetTimerSchedule(std::chrono::system_clock::time_point start, std::chrono::milliseconds interval);
    CheckStatus Status(std::time_t now) const;

private:
    // Under the lock: marks a check as running and runs it outside the lock.
    CheckRun RunLocked(std::unique_lock<std::mutex>& lock, CheckTrigger trigger,
                       const std::function<void()>& first = {});

    Check check_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool running_ = false;
    // The running check's report once it ends, for those who joined it.
    std::shared_ptr<std::optional<CheckRun>> current_;
    std::optional<CheckRun> last_;
    std::optional<std::chrono::system_clock::time_point> timerStart_;
    std::chrono::milliseconds timerInterval_{0};
};

}  // namespace corvane
