// The one way a function says it could not do its work for a reason the user, a device or the
// system caused: it returns a Result, which holds either the value or the layer's own Problem (an
// enum or a struct with the words a user reads). Exceptions stay for what no caller can mend
// (out of memory, a broken invariant) and for the few places a layer's main header names.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace base {

template <class Problem>
struct Failure {
  Problem problem;
};

// Lets `return fail(Problem{...});` convert to any Result with that Problem.
template <class Problem>
Failure<std::decay_t<Problem>> fail(Problem&& problem) {
  return {std::forward<Problem>(problem)};
}

template <class T, class Problem>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class P>
  Result(Failure<P> failure) : state_(std::in_place_index<1>, std::move(failure.problem)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Problem& problem() const { return std::get<1>(state_); }

 private:
  std::variant<T, Problem> state_;
};

// Nothing to give back but whether it worked.
template <class Problem>
class [[nodiscard]] Result<void, Problem> {
 public:
  Result() = default;
  template <class P>
  Result(Failure<P> failure) : problem_(std::move(failure.problem)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Problem& problem() const { return problem_; }

 private:
  Problem problem_{};
  bool ok_ = true;
};

}  // namespace base
