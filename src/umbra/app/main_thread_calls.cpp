/*
 * Runs work on the event loop for other threads and lets them wait for it. Each run_and_wait call
 * gets a shared Call whose state both the posted lambda and the waiter change under mu_. cv_ wakes
 * the waiter when the task is done, or when close() finds the call still queued.
 */
#include "umbra/app/main_thread_calls.h"

#include <exception>

namespace umbra {

struct MainThreadCalls::Call {
  enum class State { Queued, Running, Done, Abandoned };
  State state = State::Queued;
  std::exception_ptr failure;
};

bool MainThreadCalls::run_and_wait(Backend& backend, const std::function<void()>& task) {
  using State = Call::State;
  auto call = std::make_shared<Call>();
  if (closed()) return false;
  // The task is the caller's and lives on its stack: it is reached only while
  // the caller waits, which it does for as long as the task runs.
  backend.post([self = shared_from_this(), call, task = &task] {
    {
      std::lock_guard lock(self->mu_);
      // A waiter that gave up has marked the call Abandoned, and by then the task pointer may
      // point into a stack frame that is gone.
      if (call->state != State::Queued) return;
      call->state = State::Running;
    }
    std::exception_ptr failure;
    try {
      (*task)();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(self->mu_);
      call->state = State::Done;
      call->failure = failure;
    }
    self->cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock,
           [&] { return call->state == State::Done || (closed_ && call->state == State::Queued); });
  // Marking the call Abandoned under the lock stops a later run of the posted lambda from starting
  // the task.
  if (call->state != State::Done) {
    call->state = State::Abandoned;
    return false;
  }
  if (call->failure) std::rethrow_exception(call->failure);
  return true;
}

void MainThreadCalls::post(Backend& backend, std::function<void()> task) {
  backend.post([self = shared_from_this(), task = std::move(task)] {
    if (!self->closed()) task();
  });
}

void MainThreadCalls::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool MainThreadCalls::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace umbra
