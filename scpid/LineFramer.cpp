#include "scpid/LineFramer.h"

#include <utility>

LineFramer::LineFramer(std::function<void(std::string_view line)> onLine,
                       std::function<void()> onDropped)
    : onLine_(std::move(onLine)), onDropped_(std::move(onDropped)) {
  partial_.reserve(MaxLineBytes);
}

void LineFramer::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    if (!dropping_) {
      if (partial_.size() + piece.size() > MaxLineBytes) {
        dropping_ = true;
        partial_.clear();
        onDropped_();
      } else {
        partial_.append(piece);
      }
    }
    if (newline == std::string_view::npos) {
      return;
    }
    bytes.remove_prefix(newline + 1);
    if (dropping_) {
      dropping_ = false;
      continue;
    }
    std::string line = std::move(partial_);
    partial_.clear();
    partial_.reserve(MaxLineBytes);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    onLine_(line);
  }
}
