#pragma once
// A value shared between threads together with the lock that guards it. The
// value is reachable only through lock(), so no access can forget the lock.
#include <mutex>
#include <utility>

namespace umbra {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // The value, held for as long as this object lives.
  template <class V>
  class Locked {
   public:
    Locked(std::mutex& mu, V& value) : lock_(mu), value_(&value) {}
    V* operator->() const { return value_; }
    V& operator*() const { return *value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    V* value_;
  };

  Locked<T> lock() { return Locked<T>(mu_, value_); }
  Locked<const T> lock() const { return Locked<const T>(mu_, value_); }

 private:
  mutable std::mutex mu_;
  T value_;
};

}  // namespace umbra
