// A report write that cannot hold the window's thread longer than a set time.
//
// A hidraw write blocks until the device has taken the report, and the kernel bounds that only
// by the transport's own time-out (5 s on USB); it cannot be interrupted from user space, and
// neither O_NONBLOCK nor poll() helps: hidraw always reports itself writable. So each connection
// writes on a thread of its own, and the caller waits at most `limit` for the result. A write that
// overruns counts as failed; while it is still stuck, later writes fail at once after waiting for
// the rest of their own limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>

namespace hid {

// Where a connection's reports go: a blocking system write of one whole report.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // The byte count written, or nothing when the write failed.
  virtual std::optional<std::size_t> write(std::span<const std::uint8_t> report) = 0;
};

class BoundedWriter {
 public:
  BoundedWriter(std::unique_ptr<ReportSink> sink, std::chrono::milliseconds limit);
  // Returns at once even when a write is still stuck in the system: the writing thread then ends,
  // and closes the sink, as soon as that write comes back.
  ~BoundedWriter();

  BoundedWriter(const BoundedWriter&) = delete;
  BoundedWriter& operator=(const BoundedWriter&) = delete;

  // Copies the report, so the caller's buffer is free again when this returns, even on time-out.
  // Nothing when the write failed or did not finish within the limit.
  std::optional<std::size_t> write(std::span<const std::uint8_t> report);

 private:
  struct Shared;
  static void run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::chrono::milliseconds limit_;
  std::thread thread_;
};

}  // namespace hid
