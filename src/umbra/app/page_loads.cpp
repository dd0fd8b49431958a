/*
 * Numbers each window's committed documents under one lock and tells the observers each new
 * number.
 */
#include "umbra/app/page_loads.h"

namespace umbra {

std::uint64_t PageLoads::current(WindowId window) const {
  auto state = state_.lock();
  auto it = state->pages.find(window);
  return it == state->pages.end() ? 0 : it->second;
}

std::uint64_t PageLoads::commit(WindowId window) {
  std::uint64_t page;
  std::vector<Observer> observers;
  {
    auto state = state_.lock();
    page = state->pages[window] = state->next++;
    observers = state->observers;
  }
  // Observers run on a copy after the lock is released, so an observer may call current() or
  // observe() while it runs.
  for (const Observer& o : observers) o(window, page);
  return page;
}

void PageLoads::observe(Observer observer) {
  state_.lock()->observers.push_back(std::move(observer));
}

}  // namespace umbra
