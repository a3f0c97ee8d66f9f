#include "device/hid/windows/OverlappedConnection.h"

#include "device/hid/windows/HidSdk.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

namespace hid::win {

namespace {

// How long a cancelled transfer may take to come back before it is left pending: cancelling
// is quick for the HID class driver, but its completion arrives asynchronously.
constexpr DWORD CancelGraceMs = 100;

DWORD waitMs(std::chrono::milliseconds timeout) {
  // INFINITE is a value of DWORD: a time-out must stay below it.
  return static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
}

}  // namespace

// One overlapped request with its completion event and its buffer, which the system may write or
// read until the request has completed.
struct OverlappedConnection::Transfer {
  explicit Transfer(std::size_t bufferBytes)
      : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), buffer(bufferBytes) {}

  OVERLAPPED* begin() {
    ResetEvent(done.get());
    overlapped = OVERLAPPED{};
    overlapped.hEvent = done.get();
    pending = true;
    return &overlapped;
  }

  // Takes the result of a request whose event is set; false when it failed.
  bool finish(HANDLE file, DWORD& bytes) {
    pending = false;
    return GetOverlappedResult(file, &overlapped, &bytes, FALSE) != FALSE;
  }

  OVERLAPPED overlapped{};
  OwnedHandle done;
  std::vector<std::uint8_t> buffer;
  bool pending = false;
};

OverlappedConnection::OverlappedConnection(OwnedHandle handle, std::size_t inputReportLength,
                                           std::chrono::milliseconds writeLimit)
    : handle_(std::move(handle)),
      writeLimit_(writeLimit),
      inputReportLength_(inputReportLength),
      read_(std::make_unique<Transfer>(inputReportLength)),
      write_(std::make_unique<Transfer>(0)) {}

OverlappedConnection::~OverlappedConnection() {
  for (std::unique_ptr<Transfer>* transfer : {&read_, &write_}) {
    if (!(*transfer)->pending) {
      continue;
    }
    // Only this request: CancelIo would reach only requests of the calling thread.
    CancelIoEx(handle_.get(), &(*transfer)->overlapped);
    if (WaitForSingleObject((*transfer)->done.get(), waitMs(WriteTimeout)) == WAIT_OBJECT_0) {
      DWORD bytes = 0;
      (*transfer)->finish(handle_.get(), bytes);
    } else {
      // The system still owns the buffer and may write into it: it is given up, never freed.
      static_cast<void>(transfer->release());
    }
  }
}

ReadResult OverlappedConnection::read(std::span<std::uint8_t> buffer,
                                      std::chrono::milliseconds timeout) {
  Transfer& transfer = *read_;
  if (transfer.buffer.empty()) {
    // A device without input reports: nothing will ever arrive.
    Sleep(waitMs(timeout));
    return ReadResult{ReadResult::Status::Timeout, 0, 0};
  }
  if (!transfer.pending) {
    std::fill(transfer.buffer.begin(), transfer.buffer.end(), std::uint8_t{0});
    OVERLAPPED* overlapped = transfer.begin();
    if (!ReadFile(handle_.get(), transfer.buffer.data(), static_cast<DWORD>(transfer.buffer.size()),
                  nullptr, overlapped)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        transfer.pending = false;
        return ReadResult{ReadResult::Status::Failed, 0, error};
      }
    }
  }
  const DWORD waited = WaitForSingleObject(transfer.done.get(), waitMs(timeout));
  if (waited == WAIT_TIMEOUT) {
    return ReadResult{ReadResult::Status::Timeout, 0, 0};
  }
  if (waited != WAIT_OBJECT_0) {
    return ReadResult{ReadResult::Status::Failed, 0, GetLastError()};
  }
  DWORD bytes = 0;
  if (!transfer.finish(handle_.get(), bytes) || bytes == 0 || buffer.empty()) {
    return ReadResult{ReadResult::Status::NoData, 0, 0};
  }
  const std::size_t length = std::min<std::size_t>(bytes, buffer.size());
  std::memcpy(buffer.data(), transfer.buffer.data(), length);
  return ReadResult{ReadResult::Status::Report, length, 0};
}

bool OverlappedConnection::finishStuckWrite() {
  if (WaitForSingleObject(write_->done.get(), 0) != WAIT_OBJECT_0) {
    return false;
  }
  DWORD bytes = 0;
  write_->finish(handle_.get(), bytes);
  return true;
}

std::optional<std::size_t> OverlappedConnection::getInputReport(std::span<std::uint8_t> buffer) {
  // The class driver wants room for the whole input report, report-ID byte first.
  std::vector<std::uint8_t> answer(std::max<std::size_t>(inputReportLength_, 1));
  answer[0] = 0;  // the generator's reports carry no report ID
  if (!HidD_GetInputReport(handle_.get(), answer.data(), static_cast<ULONG>(answer.size()))) {
    return std::nullopt;
  }
  const std::size_t length = std::min(answer.size(), buffer.size());
  std::memcpy(buffer.data(), answer.data(), length);
  return length;
}

std::optional<std::size_t> OverlappedConnection::write(std::span<const std::uint8_t> report) {
  Transfer& transfer = *write_;
  if (transfer.pending && !finishStuckWrite()) {
    return std::nullopt;
  }
  // A copy: the system reads it after this returns when the write has to be cancelled.
  transfer.buffer.assign(report.begin(), report.end());
  OVERLAPPED* overlapped = transfer.begin();
  if (!WriteFile(handle_.get(), transfer.buffer.data(), static_cast<DWORD>(transfer.buffer.size()),
                 nullptr, overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      transfer.pending = false;
      return std::nullopt;
    }
  }
  DWORD bytes = 0;
  if (WaitForSingleObject(transfer.done.get(), waitMs(writeLimit_)) != WAIT_OBJECT_0) {
    // Only this request: the input thread's read on the same handle goes on.
    CancelIoEx(handle_.get(), overlapped);
    if (WaitForSingleObject(transfer.done.get(), CancelGraceMs) == WAIT_OBJECT_0) {
      transfer.finish(handle_.get(), bytes);
    }
    return std::nullopt;
  }
  if (!transfer.finish(handle_.get(), bytes)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(bytes);
}

}  // namespace hid::win
