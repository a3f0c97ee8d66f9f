// What the guest's reader programs share: their exit statuses, how long they wait for a first
// report, and how they read a USB ID from their arguments.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace bench {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitCannotOpen = 3;
// Long enough for a stream that starts only once the reader is ready, under emulation.
constexpr auto FirstReportLimit = std::chrono::seconds(60);

// A vendor or product ID written in hex, as lsusb and udev show them.
inline std::optional<std::uint16_t> parseId(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace bench
