#include "device/hid/HidDeviceReadThread.h"

#include <algorithm>
#include <span>
#include <utility>

namespace hid {

HidDeviceReadThread::HidDeviceReadThread(BackendConnection& connection, std::uint16_t reportLength,
                                         EventLoop& loop, ReadTiming timing, Handlers handlers)
    : connection_(connection),
      timing_(timing),
      handlers_(std::move(handlers)),
      buffer_(reportLength),
      handOver_(HandOver::create(loop)),
      thread_([this] { run(); }) {}

HidDeviceReadThread::~HidDeviceReadThread() {
  if (thread_.joinable()) {
    stopDropping();
    thread_.join();
  }
}

bool HidDeviceReadThread::stopServing() {
  return handOver_->stopServing();
}

void HidDeviceReadThread::stopDropping() {
  handOver_->stopDropping();
}

void HidDeviceReadThread::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool HidDeviceReadThread::ended() const {
  return handOver_->ended();
}

bool HidDeviceReadThread::isHandingOver() const {
  return handOver_->isServing();
}

void HidDeviceReadThread::run() {
  while (!handOver_->stopRequested()) {
    // Cleared before each read, so a short report never shows bytes of an earlier one.
    std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
    const ReadResult result = connection_.read(std::span(buffer_), timing_.threadSleepTime);
    switch (result.status) {
      case ReadResult::Status::Report: {
        const std::size_t length = std::min(result.length, buffer_.size());
        if (length == 0) {
          break;  // nothing to hand over: not even a report-ID byte
        }
        // Blocks until the handler has returned; the buffer stays untouched meanwhile.
        handOver_->handOver([this, length] { handlers_.onReport(buffer_.data(), length); });
        if (timing_.pollingDelayTime.count() > 0) {
          handOver_->sleepUnlessStopped(timing_.pollingDelayTime);
        }
        break;
      }
      case ReadResult::Status::Timeout:
      case ReadResult::Status::NoData:
        break;  // dropped without notice; the next read follows
      case ReadResult::Status::Failed: {
        const std::uint32_t code = result.errorCode;
        handOver_->handOver([this, code] { handlers_.onReadFailed(code); });
        // Paces the retries of a request the system keeps refusing (an unplugged device).
        handOver_->sleepUnlessStopped(timing_.threadSleepTime);
        break;
      }
    }
  }
  handOver_->markEnded();
}

}  // namespace hid
