#include "umbra/app/worker_pool.h"

#include <algorithm>

namespace umbra {
namespace {

// The pool whose worker the current thread is, if any.
thread_local WorkerPool* t_current_pool = nullptr;

}  // namespace

WorkerPool::WorkerPool(unsigned threads)
    : wanted_(threads ? threads : std::max(4u, std::thread::hardware_concurrency())) {}

WorkerPool::~WorkerPool() { stop_and_join(std::nullopt); }

void WorkerPool::spawn(std::function<void()> task) {
  std::function<void()> dropped;  // destroyed after the lock is let go
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(mu_);
    if (stopping_) {
      dropped = std::move(task);
      return;
    }
    if (!started_) {
      started_ = true;
      for (unsigned i = 0; i < wanted_; ++i) start_thread_locked();
    }
    take_retired_locked(ended);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
  for (auto& t : ended) t.join();
}

bool WorkerPool::stop(std::chrono::steady_clock::time_point deadline) {
  return stop_and_join(deadline);
}

bool WorkerPool::stop_and_join(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  cv_.notify_all();
  dropped.clear();  // outside the lock: a dropped task's captures may spawn, which drops

  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mu_);
    auto ended = [this] { return running_ == 0; };
    if (deadline) {
      if (!idle_cv_.wait_until(lock, *deadline, ended)) return false;
    } else {
      idle_cv_.wait(lock, ended);
    }
    threads.swap(threads_);
    retired_.clear();
  }
  for (auto& t : threads) t.join();
  return true;
}

WorkerPool::SlowSection WorkerPool::slow_section() {
  if (t_current_pool != this) return SlowSection(nullptr);
  std::lock_guard lock(mu_);
  ++slow_;
  if (!stopping_ && live_ - slow_ < wanted_) start_thread_locked();
  return SlowSection(this);
}

WorkerPool::SlowSection::~SlowSection() {
  if (!pool_) return;
  {
    std::lock_guard lock(pool_->mu_);
    --pool_->slow_;
  }
  pool_->cv_.notify_all();  // a thread that is now one too many may end
}

unsigned WorkerPool::thread_count() const {
  std::lock_guard lock(mu_);
  return live_;
}

void WorkerPool::start_thread_locked() {
  threads_.emplace_back([this] { work(); });
  ++live_;
}

void WorkerPool::take_retired_locked(std::vector<std::thread>& out) {
  for (std::thread::id id : retired_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [id](const std::thread& t) { return t.get_id() == id; });
    if (it == threads_.end()) continue;
    out.push_back(std::move(*it));
    threads_.erase(it);
  }
  retired_.clear();
}

void WorkerPool::work() {
  t_current_pool = this;
  std::unique_lock lock(mu_);
  for (;;) {
    auto surplus = [this] { return live_ - slow_ > wanted_; };
    cv_.wait(lock, [&] { return stopping_ || !tasks_.empty() || surplus(); });
    if (tasks_.empty()) {
      // Stopping, or more threads are free than quick work needs.
      --live_;
      if (!stopping_) retired_.push_back(std::this_thread::get_id());
      return;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the task counts as ended
    lock.lock();
    if (--running_ == 0) idle_cv_.notify_all();
  }
}

}  // namespace umbra
