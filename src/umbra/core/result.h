/*
 * Result holds either a value (variant index 0) or an Error (index 1). Callers test ok() or the
 * bool conversion before value() or error(), because std::get throws std::bad_variant_access on
 * the wrong alternative. Status is a Result carrying the empty Ok value.
 */
#pragma once
// Errors as values: every failure carries the exact text a caller or the page sees.
#include <string>
#include <utility>
#include <variant>

namespace umbra {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result can return a T or
  // make_error(...) directly.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct Ok {};
using Status = Result<Ok>;
inline Status ok_status() { return Ok{}; }

}  // namespace umbra
