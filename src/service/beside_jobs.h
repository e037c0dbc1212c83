#pragma once
// The actions of a check that run beside it, each on a thread of its own: the web hook, the
// push targets, the health ping and the DNS updates. A slow server then delays neither the
// history line nor the next check: the check waits for them up to one limit, and those still
// running go on under the owner, which joins every thread before it goes (they end within
// their exchanges' deadlines, at once on the service's stop).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/exchange_deadline.h"

namespace corvane {

// What a check waits for its actions beside it, in all.
inline constexpr std::chrono::milliseconds kBesideLimit = kExchangeLimit + std::chrono::seconds(5);

class BesideJobs {
public:
    BesideJobs() = default;
    ~BesideJobs();  // joins every job
    BesideJobs(const BesideJobs&) = delete;
    BesideJobs& operator=(const BesideJobs&) = delete;

    // The jobs of one check (or one change), waited for together.
    class Batch {
    public:
        explicit Batch(BesideJobs& owner, std::chrono::steady_clock::time_point deadline =
                                              std::chrono::steady_clock::now() + kBesideLimit);
        ~Batch();  // waits as Wait does
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        // Runs the job on a thread of its own; an exception it raises is dropped (jobs report
        // their own failures). With a key, nothing is started while a job of that key (of any
        // batch) still runs: false then.
        bool Start(std::function<void()> job, const std::string& key = {});
        // Until every job of the batch has ended or the deadline has passed; true when all ended.
        bool Wait();
        std::chrono::steady_clock::time_point Deadline() const { return deadline_; }

    private:
        struct State {
            std::mutex mutex;
            std::condition_variable ended;
            int running = 0;
        };
        BesideJobs& owner_;
        std::chrono::steady_clock::time_point deadline_;
        std::shared_ptr<State> state_ = std::make_shared<State>();
    };

    // The jobs that run now, of every batch.
    std::size_t Running() const;

private:
    struct Job {
        std::jthread thread;
        bool ended = false;
    };
    // Joins the jobs that have ended (under mutex_).
    void Reap();

    mutable std::mutex mutex_;
    std::list<Job> jobs_;
    std::set<std::string> keys_;  // of the jobs that run
};

}  // namespace corvane
