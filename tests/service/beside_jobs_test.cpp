// Jobs beside a check: waited for up to their batch's deadline, one at a time per key, and
// joined by their owner also when nobody waits for them any more.
#include "service/beside_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// A gate the test opens: jobs that pass it end when the test says so.
class Gate {
public:
    // Counts the caller and notifies before blocking, so WaitForWaiting sees it while it is still
    // held. The count never goes down, and once open the gate stays open, so later callers pass
    // straight through.
    void Pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns false if fewer than n callers have arrived within 60 seconds.
    bool WaitForWaiting(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [&] { return waiting_ >= n; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

TEST(BesideJobsTest, ABatchWaitsForItsJobsUntilItsDeadlineOnly) {
    BesideJobs owner;
    Gate gate;
    std::atomic<int> ended{0};
    {
        BesideJobs::Batch quick(owner, std::chrono::steady_clock::now() + 60s);
        for (int i = 0; i < 3; ++i) quick.Start([&] { ++ended; });
        EXPECT_TRUE(quick.Wait());
        EXPECT_EQ(ended, 3);
    }
    {
        BesideJobs::Batch slow(owner, std::chrono::steady_clock::now() + 50ms);
        slow.Start([&] {
            gate.Pass();
            ++ended;
        });
        // Only once the job is held at the gate does a false Wait show that the deadline ended the
        // wait.
        ASSERT_TRUE(gate.WaitForWaiting(1));
        EXPECT_FALSE(slow.Wait());  // the deadline passed; the job goes on
    }
    // The batch is already destroyed here while its job is still held, so leaving its scope did
    // not wait for the job.
    EXPECT_EQ(owner.Running(), 1u);
    gate.Open();
    // The job uses gate and ended by reference, and both are destroyed before owner, so it has to
    // finish before the test returns.
    EXPECT_TRUE(test::WaitUntil([&] { return owner.Running() == 0; }, 60s));
    // Three from the quick batch plus the one released by the gate.
    EXPECT_EQ(ended, 4);
}

TEST(BesideJobsTest, AKeyRunsOnceAtATimeAcrossBatchesAndAThrowingJobIsContained) {
    BesideJobs owner;
    Gate gate;
    BesideJobs::Batch first(owner, std::chrono::steady_clock::now() + 10ms);
    EXPECT_TRUE(first.Start([&] { gate.Pass(); }, "dns"));
    // The key must be in use before the second batch tries it.
    ASSERT_TRUE(gate.WaitForWaiting(1));
    BesideJobs::Batch second(owner, std::chrono::steady_clock::now() + 10ms);
    EXPECT_FALSE(second.Start([] { ADD_FAILURE() << "a second job of the key ran"; }, "dns"));
    // Another key starts although "dns" is still held.
    EXPECT_TRUE(second.Start([] { throw std::runtime_error("reported by the job itself"); }, "ping"));
    gate.Open();
    // With no job running, "dns" is free again for the third batch.
    ASSERT_TRUE(test::WaitUntil([&] { return owner.Running() == 0; }, 60s));
    BesideJobs::Batch third(owner, std::chrono::steady_clock::now() + 60s);
    std::atomic<bool> ran{false};
    EXPECT_TRUE(third.Start([&] { ran = true; }, "dns"));
    EXPECT_TRUE(third.Wait());
    EXPECT_TRUE(ran);
}

TEST(BesideJobsTest, TheOwnerJoinsJobsNobodyWaitsFor) {
    // Declared outside the block so that it outlives the owner and the job writing to it.
    std::atomic<bool> ended{false};
    {
        BesideJobs owner;
        BesideJobs::Batch batch(owner, std::chrono::steady_clock::now());
        batch.Start([&] {
            std::this_thread::sleep_for(200ms);
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace corvane
