/*
 * Gives each window a page number taken from one counter shared by all windows, under one mutex.
 * current answers 0 for a window that has never committed. commit stores the new number and then
 * calls every observer registered so far.
 */
#include "umbra/bridge/page_loads.h"

namespace umbra {

std::uint64_t PageLoads::current(WindowId window) const {
  std::lock_guard lock(mu_);
  auto it = pages_.find(window);
  return it == pages_.end() ? 0 : it->second;
}

std::uint64_t PageLoads::commit(WindowId window) {
  std::uint64_t page;
  std::vector<Observer> observers;
  {
    std::lock_guard lock(mu_);
    page = pages_[window] = next_++;
    // Observers are copied under the lock and called after it is released, so an observer may call
    // current or observe without deadlocking.
    observers = observers_;
  }
  for (const Observer& o : observers) o(window, page);
  return page;
}

void PageLoads::observe(Observer observer) {
  std::lock_guard lock(mu_);
  observers_.push_back(std::move(observer));
}

}  // namespace umbra
