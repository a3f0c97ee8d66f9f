#include "device/hid/hidapi/BoundedWriter.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace hid {

// Owned jointly by the writer and its thread, so a thread left behind in a stuck write still has
// its sink and buffers when the write comes back.
struct BoundedWriter::Shared {
  explicit Shared(std::unique_ptr<ReportSink> s) : sink(std::move(s)) {}

  std::unique_ptr<ReportSink> sink;  // used by the writing thread only
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> pending;  // the report handed over, guarded by mutex
  bool hasPending = false;
  bool writing = false;
  bool stop = false;
  std::uint64_t submitted = 0;
  std::uint64_t completed = 0;
  std::optional<std::size_t> result;
};

BoundedWriter::BoundedWriter(std::unique_ptr<ReportSink> sink, std::chrono::milliseconds limit)
    : shared_(std::make_shared<Shared>(std::move(sink))),
      limit_(limit),
      thread_(&BoundedWriter::run, shared_) {}

BoundedWriter::~BoundedWriter() {
  bool stuck = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    stuck = shared_->writing;
  }
  shared_->changed.notify_all();
  if (stuck) {
    thread_.detach();  // it ends by itself once the system gives the write back
  } else {
    thread_.join();  // idle: it sees the stop request at once
  }
}

std::optional<std::size_t> BoundedWriter::write(std::span<const std::uint8_t> report) {
  const auto deadline = std::chrono::steady_clock::now() + limit_;
  std::unique_lock lock(shared_->mutex);
  const bool free = shared_->changed.wait_until(
      lock, deadline, [&] { return !shared_->hasPending && !shared_->writing; });
  if (!free) {
    return std::nullopt;  // an earlier write is still stuck in the system
  }
  shared_->pending.assign(report.begin(), report.end());
  shared_->hasPending = true;
  const std::uint64_t ticket = ++shared_->submitted;
  shared_->changed.notify_all();
  const bool done =
      shared_->changed.wait_until(lock, deadline, [&] { return shared_->completed == ticket; });
  if (!done) {
    if (shared_->hasPending) {
      shared_->hasPending =
          false;  // never taken up: withdrawn, so a failed write is not sent later
    }
    return std::nullopt;
  }
  return shared_->result;
}

void BoundedWriter::run(std::shared_ptr<Shared> shared) {
  // The report being written; swapped with `pending`, so both keep their capacity and steady
  // writing allocates nothing.
  std::vector<std::uint8_t> report;
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->hasPending || shared->stop; });
    if (shared->stop) {
      return;  // a report still pending has no caller waiting for it any more
    }
    report.swap(shared->pending);
    shared->hasPending = false;
    shared->writing = true;
    const std::uint64_t ticket = shared->submitted;
    lock.unlock();
    std::optional<std::size_t> result = shared->sink->write(report);
    lock.lock();
    shared->writing = false;
    shared->result = result;
    shared->completed = ticket;
    shared->changed.notify_all();
  }
}

}  // namespace hid
