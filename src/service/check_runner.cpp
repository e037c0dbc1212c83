/*
 * Serializes the checks with one mutex, a running flag and a condition variable. Run, RunIfIdle
 * and RunOrJoin differ only in what they do while a check is under way: wait for their own turn,
 * give up, or share its result. All three end in RunLocked, which runs the check outside the lock
 * and then publishes the result to joiners and to Status.
 */
#include "service/check_runner.h"

#include "core/errors.h"
#include "core/program_paths.h"
#include "platform/event_log.h"

namespace corvane {

void LogCheckError(const CheckRun& run) { LogCheckError(run.error); }

void LogCheckError(const std::exception_ptr& error) {
    if (error) WriteEventLog(ExecutableFileName(), EventType::Error, ErrorMessage(error));
}

CheckRun CheckRunner::RunLocked(std::unique_lock<std::mutex>& lock, CheckTrigger trigger,
                                const std::function<void()>& first) {
    running_ = true;
    // Each run has a slot of its own. A joiner keeps a pointer to it, so it still gets this run's
    // result if another run replaces current_ before the joiner wakes.
    auto slot = std::make_shared<std::optional<CheckRun>>();
    current_ = slot;
    // With the lock released, Status stays answerable during a long check; running_, already set,
    // keeps a second check out.
    lock.unlock();
    CheckRun run;
    try {
        if (first) first();
        if (!check_) throw CorvaneError("No check can run yet");
        run = check_(trigger);
    } catch (...) {
        // The check reports its own errors; this is only for one that escaped it.
        run.report.when = std::time(nullptr);
        run.report.trigger = trigger;
        run.report.outcome = CheckOutcome::Failed;
        run.error = std::current_exception();
        run.report.reason = ErrorMessage(run.error);
    }
    lock.lock();
    running_ = false;
    *slot = run;
    last_ = run;
    ended_.notify_all();
    return run;
}

CheckRun CheckRunner::Run(CheckTrigger trigger, const std::function<void()>& first) {
    std::unique_lock lock(mutex_);
    // Every waiter wakes when a run ends, but only one finds running_ false; the predicate sends
    // the others back to waiting.
    ended_.wait(lock, [this] { return !running_; });
    return RunLocked(lock, trigger, first);
}

std::optional<CheckRun> CheckRunner::RunIfIdle(CheckTrigger trigger) {
    std::unique_lock lock(mutex_);
    if (running_) return std::nullopt;
    return RunLocked(lock, trigger);
}

CheckRun CheckRunner::RunOrJoin(CheckTrigger trigger) {
    std::unique_lock lock(mutex_);
    if (!running_) return RunLocked(lock, trigger);
    const auto joined = current_;
    ended_.wait(lock, [&] { return joined->has_value(); });
    return **joined;
}

void CheckRunner::SetTimerSchedule(std::chrono::system_clock::time_point start, std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    timerStart_ = start;
    timerInterval_ = interval;
}

CheckStatus CheckRunner::Status(std::time_t now) const {
    std::lock_guard lock(mutex_);
    CheckStatus status;
    if (last_) status.last = last_->report;
    if (timerStart_ && timerInterval_.count() > 0) {
        const auto at = std::chrono::system_clock::from_time_t(now);
        // The next tick is strictly after now. With a start at 12:00 and an interval of 10
        // minutes, 12:25 gives 2 + 1 = 3 ticks, so 12:30, and exactly 12:20 also gives 12:30.
        // Before the start, 0 ticks gives the start itself.
        const auto ticks = at < *timerStart_ ? 0 : (at - *timerStart_) / timerInterval_ + 1;
        status.nextTimerCheck = std::chrono::system_clock::to_time_t(*timerStart_ + ticks * timerInterval_);
    }
    return status;
}

}  // namespace corvane
