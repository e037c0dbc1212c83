#include "service/beside_jobs.h"

#include <vector>

namespace corvane {

BesideJobs::~BesideJobs() {
    std::list<Job> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs.swap(jobs_);
    }
    jobs.clear();  // each jthread joins as it goes
}

void BesideJobs::Reap() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        // Ended: what is left of the thread is its return.
        it->thread.join();
        it = jobs_.erase(it);
    }
}

std::size_t BesideJobs::Running() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Job& job : jobs_) running += job.ended ? 0 : 1;
    return running;
}

BesideJobs::Batch::Batch(BesideJobs& owner, std::chrono::steady_clock::time_point deadline)
    : owner_(owner), deadline_(deadline) {}

BesideJobs::Batch::~Batch() { Wait(); }

bool BesideJobs::Batch::Start(std::function<void()> job, const std::string& key) {
    std::lock_guard lock(owner_.mutex_);
    owner_.Reap();
    if (!key.empty() && !owner_.keys_.insert(key).second) return false;
    {
        std::lock_guard counting(state_->mutex);
        ++state_->running;
    }
    Job& slot = owner_.jobs_.emplace_back();
    slot.thread = std::jthread([this_owner = &owner_, slot = &slot, state = state_, key, job = std::move(job)] {
        try {
            job();
        } catch (...) {
        }
        {
            std::lock_guard ownerLock(this_owner->mutex_);
            if (!key.empty()) this_owner->keys_.erase(key);
            slot->ended = true;
        }
        std::lock_guard counting(state->mutex);
        --state->running;
        state->ended.notify_all();
    });
    return true;
}

bool BesideJobs::Batch::Wait() {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_until(lock, deadline_, [this] { return state_->running == 0; });
}

}  // namespace corvane
