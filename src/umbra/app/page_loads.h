#pragma once
// Which document each window's web view shows. Every document the web view
// commits gets a number of its own; what a page sets up on the native side
// (event listeners, channels) is kept under the number of the page that set
// it up and goes when that page is replaced.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "umbra/app/backend.h"
#include "umbra/core/guarded.h"

namespace umbra {

class PageLoads {
 public:
  // Told the window and the number of its new page, on the thread that
  // commits, after current() has changed.
  using Observer = std::function<void(WindowId, std::uint64_t page)>;

  // The page the window shows now: 0 until its first document commits.
  std::uint64_t current(WindowId window) const;
  // The window's web view committed a new document; returns its number.
  std::uint64_t commit(WindowId window);
  void observe(Observer observer);

 private:
  struct State {
    std::map<WindowId, std::uint64_t> pages;
    std::uint64_t next = 1;  // shared by all windows, so that a number is never reused
    std::vector<Observer> observers;
  };
  Guarded<State> state_;
};

}  // namespace umbra
