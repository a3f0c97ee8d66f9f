#include "audio/CaptureThread.h"

#include <algorithm>

namespace audio {

CaptureThread::CaptureThread(std::unique_ptr<CaptureStream> stream, unsigned channels,
                             std::size_t blockFrames, std::function<void()> wake)
    : stream_(std::move(stream)),
      channels_(channels),
      blockFrames_(blockFrames),
      wake_(std::move(wake)),
      thread_([this] { run(); }) {}

CaptureThread::~CaptureThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The stream's read returns within one block, so the join waits at most that long.
  thread_.join();
}

void CaptureThread::request(std::size_t frames) {
  std::lock_guard lock(mutex_);
  ++requestSerial_;
  wantedFrames_ = frames;
  filling_ = Capture{};
  filling_.interleaved.reserve(frames * channels_);
  ready_.reset();
}

std::optional<Capture> CaptureThread::take() {
  std::lock_guard lock(mutex_);
  std::optional<Capture> taken = std::move(ready_);
  ready_.reset();
  return taken;
}

std::optional<std::string> CaptureThread::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void CaptureThread::run() {
  std::vector<float> block(blockFrames_ * channels_);
  for (;;) {
    std::uint64_t serialAtStart = 0;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        return;
      }
      serialAtStart = requestSerial_;
    }
    // Read without the lock: the owner may ask and take meanwhile.
    const auto outcome = stream_->read(block);
    bool complete = false;
    {
      std::lock_guard lock(mutex_);
      if (!outcome) {
        failure_ = outcome.problem().message;
        wantedFrames_ = 0;
      } else if (wantedFrames_ != 0 && serialAtStart == requestSerial_) {
        if (*outcome == ReadOutcome::Overrun) {
          filling_.interrupted = true;
        } else {
          const std::size_t wanted = wantedFrames_ * channels_ - filling_.interleaved.size();
          const std::size_t taken = std::min(wanted, block.size());
          filling_.interleaved.insert(filling_.interleaved.end(), block.begin(),
                                      block.begin() + static_cast<std::ptrdiff_t>(taken));
          if (filling_.interleaved.size() == wantedFrames_ * channels_) {
            ready_ = std::move(filling_);
            filling_ = Capture{};
            wantedFrames_ = 0;
            complete = true;
          }
        }
      }
    }
    if (!outcome) {
      wake_();
      return;
    }
    if (complete) {
      wake_();
    }
  }
}

}  // namespace audio
