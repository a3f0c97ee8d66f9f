// The virtual generator's log: one line an event, "<seconds since the epoch>.<microseconds> WHAT
// details", written through at once so that a test can follow it while the generator runs.
#pragma once

#include <cstdio>
#include <string_view>

class EventLog {
 public:
  // Writes to out, which stays open for the log's whole life and is not closed by it.
  explicit EventLog(std::FILE* out) : out_(out) {}

  void write(std::string_view event);

 private:
  std::FILE* out_;
};
