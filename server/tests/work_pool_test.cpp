/*
 * Runs WorkPool with jobs that block, count or throw, to pin down its queue limit, its
 * one-job-per-engine rule and its survival of exceptions. Latches and promises fix the order of
 * events between the test thread and the workers.
 */
#include "common/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

namespace tovalune::server {
namespace {

struct Counter {
  std::atomic<int> busy{0};
  std::atomic<int> most{0};
  int jobs = 0;  // only touched by the job holding this engine
};

// Atomics make Counter impossible to copy or move, so each one lives behind a pointer and keeps
// its address.
std::vector<std::unique_ptr<Counter>> counters(size_t n) {
  std::vector<std::unique_ptr<Counter>> out;
  for (size_t i = 0; i < n; ++i) out.push_back(std::make_unique<Counter>());
  return out;
}

TEST(WorkPool, RefusesAtOnceWhenTheQueueIsFull) {
  WorkPool<NoEngine> pool(no_engines(1), 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::latch started(1);
  ASSERT_TRUE(pool.try_submit([&](NoEngine&) {
    started.count_down();
    released.wait();
  }));
  // Without this wait the first job might still fill one of the two queue places, and the second
  // submit below could be refused.
  started.wait();  // the one worker is now busy
  std::atomic<int> ran{0};
  EXPECT_TRUE(pool.try_submit([&](NoEngine&) { ++ran; }));
  EXPECT_TRUE(pool.try_submit([&](NoEngine&) { ++ran; }));
  EXPECT_FALSE(pool.try_submit([&](NoEngine&) { ++ran; }));
  EXPECT_EQ(pool.waiting(), 2u);
  release.set_value();
  // The queue may still be full just after the release, hence the retry. With one worker taking
  // jobs in order, both counting jobs are finished once this one runs.
  std::promise<void> last;
  while (!pool.try_submit([&](NoEngine&) { last.set_value(); })) std::this_thread::yield();
  last.get_future().wait();
  EXPECT_EQ(ran.load(), 2);
}

TEST(WorkPool, EachEngineServesOneJobAtATimeAndAllEnginesWork) {
  constexpr int kJobs = 64;
  auto engines = counters(4);
  std::vector<Counter*> seen;
  // These pointers are taken before the move hands ownership to the pool, so they are read only
  // while the pool is alive.
  for (auto& e : engines) seen.push_back(e.get());
  std::latch done(kJobs);
  {
    WorkPool<Counter> pool(std::move(engines), kJobs);
    for (int i = 0; i < kJobs; ++i) {
      ASSERT_TRUE(pool.try_submit([&](Counter& c) {
        // A second job on the same engine would see 2 here and leave it in most.
        int now = ++c.busy;
        c.most = std::max(c.most.load(), now);
        ++c.jobs;
        // Keeps each worker busy long enough for the others to take jobs too.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --c.busy;
        done.count_down();
      }));
    }
    // Counting down is each job's last step, so its write to the plain jobs field is visible after
    // this wait.
    done.wait();
    int total = 0;
    for (Counter* c : seen) {
      EXPECT_EQ(c->most.load(), 1);
      EXPECT_GT(c->jobs, 0);
      total += c->jobs;
    }
    EXPECT_EQ(total, kJobs);
  }
}

TEST(WorkPool, AJobThatThrowsLeavesItsWorkerServing) {
  WorkPool<NoEngine> pool(no_engines(1), 4);
  ASSERT_TRUE(pool.try_submit([](NoEngine&) { throw std::runtime_error("broken job"); }));
  std::promise<int> after;
  ASSERT_TRUE(pool.try_submit([&](NoEngine&) { after.set_value(7); }));
  auto f = after.get_future();
  // The time limit turns a dead worker into a failure instead of a hang in get().
  ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(f.get(), 7);
}

}  // namespace
}  // namespace tovalune::server
