#include "scpid/LineFramer.h"

#include <utility>

namespace {

std::string_view withoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

LineFramer::LineFramer(std::function<void(std::string_view line)> onLine,
                       std::function<void()> onDropped)
    : onLine_(std::move(onLine)), onDropped_(std::move(onDropped)) {
  // Once, for the connection's life: clear() keeps it, so an unfinished line never reallocates.
  partial_.reserve(MaxLineBytes);
}

void LineFramer::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    const bool ends = newline != std::string_view::npos;
    if (!dropping_) {
      if (partial_.size() + piece.size() > MaxLineBytes) {
        dropping_ = true;
        partial_.clear();
        onDropped_();
      } else if (ends && partial_.empty()) {
        // A whole line within the bytes read, as a client's lines mostly come: handed on where it
        // lies, without a copy.
        onLine_(withoutCarriageReturn(piece));
      } else {
        partial_.append(piece);
        if (ends) {
          onLine_(withoutCarriageReturn(partial_));
          partial_.clear();
        }
      }
    }
    if (!ends) {
      return;
    }
    bytes.remove_prefix(newline + 1);
    dropping_ = false;
  }
}
