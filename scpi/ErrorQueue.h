// The instrument's one error queue, shared by every client as SCPI has it: first in, first out,
// with a fixed depth. When it is full the newest entry becomes -350 "Queue overflow", so a client
// that never reads its errors learns that some were lost, and which came first.
#pragma once

#include <cstddef>
#include <deque>

#include "scpi/ScpiError.h"

namespace scpi {

class ErrorQueue {
 public:
  static constexpr std::size_t Depth = 16;

  void push(Error error);
  // The oldest error, removed; 0,"No error" when the queue is empty.
  Error pop();
  std::size_t size() const { return errors_.size(); }
  void clear() { errors_.clear(); }

 private:
  std::deque<Error> errors_;
};

}  // namespace scpi
