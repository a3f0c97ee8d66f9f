#include "scpi/ErrorQueue.h"

#include <utility>

namespace scpi {

void ErrorQueue::push(Error error) {
  if (errors_.size() < Depth) {
    errors_.push_back(std::move(error));
    return;
  }
  // Full: the last place says that errors were lost; later ones add nothing to that.
  errors_.back() = Error{ErrorCode::QueueOverflow, {}};
}

Error ErrorQueue::pop() {
  if (errors_.empty()) {
    return Error{};
  }
  Error oldest = std::move(errors_.front());
  errors_.pop_front();
  return oldest;
}

}  // namespace scpi
