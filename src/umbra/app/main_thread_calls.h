#pragma once
// Work that other threads hand to the event loop, and the one place that
// knows whether the loop can still run it. Once the loop has ended, a caller
// waiting for its work is let go at once instead of waiting for ever, and
// work posted earlier does nothing if the platform ever runs it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "umbra/app/backend.h"

namespace umbra {

class MainThreadCalls : public std::enable_shared_from_this<MainThreadCalls> {
 public:
  // Runs task on the loop through backend.post and waits for it. False when
  // the loop ended before the task started; the task then never runs. An
  // exception from the task reaches the caller.
  bool run_and_wait(Backend& backend, const std::function<void()>& task);

  // Posts task to the loop; it is skipped if it comes up after close().
  void post(Backend& backend, std::function<void()> task);

  // The loop has ended: waiters return and queued work is skipped.
  void close();
  bool closed() const;

 private:
  struct Call;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

}  // namespace umbra
