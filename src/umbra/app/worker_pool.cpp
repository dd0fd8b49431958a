#include "umbra/app/worker_pool.h"

#include <algorithm>

namespace umbra {

WorkerPool::WorkerPool(unsigned threads)
    : wanted_(threads ? threads : std::max(4u, std::thread::hardware_concurrency())) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (threads_.empty()) start_locked();
    tasks_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void WorkerPool::start_locked() {
  for (unsigned i = 0; i < wanted_; ++i) threads_.emplace_back([this] { work(); });
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace umbra
