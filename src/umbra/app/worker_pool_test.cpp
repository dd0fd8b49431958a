#include "umbra/app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace umbra {
namespace {

using namespace std::chrono_literals;

// A gate that tasks wait at until the test opens it (hang guard only).
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mu_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts up and lets a test wait for a count (hang guard only).
class Counter {
 public:
  void add() {
    {
      std::lock_guard lock(mu_);
      ++n_;
    }
    cv_.notify_all();
  }
  bool wait_for(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 60s, [&] { return n_ >= n; });
  }
  int value() {
    std::lock_guard lock(mu_);
    return n_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

TEST(WorkerPool, StopDropsQueuedTasksAndJoinsOnceTheRunningOnesEnd) {
  WorkerPool pool(1);
  Gate gate;
  Counter started, ran;
  auto dropped = std::make_shared<int>(0);
  pool.spawn([&] {
    started.add();
    gate.pass();
    ran.add();
  });
  ASSERT_TRUE(started.wait_for(1));
  // Queued behind the running task: dropped by the stop, never run.
  pool.spawn([&ran, keep = dropped] { ran.add(); });
  EXPECT_EQ(dropped.use_count(), 2);

  // The running task holds the pool past a deadline that has already passed.
  EXPECT_FALSE(pool.stop(std::chrono::steady_clock::now()));
  EXPECT_EQ(dropped.use_count(), 1);  // the queued task is gone without running
  gate.open();
  EXPECT_TRUE(pool.stop(std::chrono::steady_clock::now() + 60s));
  EXPECT_EQ(ran.value(), 1);
  EXPECT_EQ(pool.thread_count(), 0u);

  // Once stopped, new work is dropped, and what it holds is freed.
  auto late = std::make_shared<int>(0);
  pool.spawn([&ran, keep = late] { ran.add(); });
  EXPECT_EQ(late.use_count(), 1);
  EXPECT_EQ(ran.value(), 1);
}

TEST(WorkerPool, QuickWorkRunsWhileEveryThreadWaitsInASlowSection) {
  WorkerPool pool(2);
  Gate slow_done;
  Counter in_slow, quick;
  for (int i = 0; i < 4; ++i) {
    pool.spawn([&] {
      auto section = pool.slow_section();
      in_slow.add();
      slow_done.pass();
    });
  }
  ASSERT_TRUE(in_slow.wait_for(4));
  EXPECT_EQ(pool.thread_count(), 6u);  // two free threads beside the four slow ones
  for (int i = 0; i < 8; ++i) pool.spawn([&] { quick.add(); });
  EXPECT_TRUE(quick.wait_for(8));

  slow_done.open();
  // The extra threads end once nothing slow needs them.
  bool back = false;
  for (int i = 0; i < 6000 && !back; ++i) {
    back = pool.thread_count() == 2;
    if (!back) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(pool.stop(std::chrono::steady_clock::now() + 60s));
}

TEST(WorkerPool, ASlowSectionOutsideThePoolChangesNothing) {
  WorkerPool pool(2);
  Counter ran;
  pool.spawn([&] { ran.add(); });
  ASSERT_TRUE(ran.wait_for(1));
  {
    auto section = pool.slow_section();
    EXPECT_EQ(pool.thread_count(), 2u);
  }
  WorkerPool other(1);
  Counter done;
  other.spawn([&] {
    auto section = pool.slow_section();  // a worker, but of another pool
    done.add();
  });
  ASSERT_TRUE(done.wait_for(1));
  EXPECT_EQ(pool.thread_count(), 2u);
}

}  // namespace
}  // namespace umbra
