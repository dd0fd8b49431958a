#pragma once
// The asynchronous workers: started on first use, they run commands and
// answer requests to the application's own origin off the main thread.
//
// A worker that waits on something slow (a network transfer) says so with a
// SlowSection; the pool then starts another thread, so that quick work (the
// application's files, short commands) never queues behind slow work. The
// extra threads end once they are no longer needed.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace umbra {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 0);
  // Waits for the running tasks without a bound: owners that need one call stop() first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Once the pool is stopping, the task is dropped without running.
  void spawn(std::function<void()> task);

  // Takes no more tasks and drops the queued ones, then joins every thread
  // once the running tasks have ended. False when some still run at the
  // deadline; their threads are then left running and the pool must not be
  // destroyed. Safe to call again.
  bool stop(std::chrono::steady_clock::time_point deadline);

  class SlowSection {
   public:
    SlowSection(SlowSection&& other) noexcept : pool_(other.pool_) { other.pool_ = nullptr; }
    SlowSection(const SlowSection&) = delete;
    SlowSection& operator=(const SlowSection&) = delete;
    SlowSection& operator=(SlowSection&&) = delete;
    ~SlowSection();

   private:
    friend class WorkerPool;
    explicit SlowSection(WorkerPool* pool) : pool_(pool) {}
    WorkerPool* pool_;
  };
  // Marks the calling worker as waiting on slow work until the section ends.
  // On a thread that is not one of this pool's workers it does nothing.
  SlowSection slow_section();

  // Threads started and not yet ended, for tests.
  unsigned thread_count() const;

 private:
  bool stop_and_join(std::optional<std::chrono::steady_clock::time_point> deadline);
  void start_thread_locked();
  void take_retired_locked(std::vector<std::thread>& out);
  void work();

  const unsigned wanted_;  // threads kept free for quick work
  mutable std::mutex mu_;
  std::condition_variable cv_;       // tasks arrived, or stopping
  std::condition_variable idle_cv_;  // a running task ended
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> retired_;  // ended threads, joined by the next caller
  unsigned live_ = 0;                     // threads started and not retired
  unsigned slow_ = 0;                     // of those, inside a slow section
  unsigned running_ = 0;                  // tasks being run
  bool started_ = false;
  bool stopping_ = false;
};

}  // namespace umbra
