#include "audio/CaptureThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Numbers every frame: frame k holds k on the left and -k on the right, so a capture shows
// whether its frames follow each other. Blocks listed in overrunAt come back as overruns; the
// stream fails at failAt.
class CountingStream final : public audio::CaptureStream {
 public:
  CountingStream(std::vector<std::size_t> overrunAt, std::size_t failAt)
      : overrunAt_(std::move(overrunAt)), failAt_(failAt) {}

  base::Result<audio::ReadOutcome, audio::CaptureProblem> read(
      std::span<float> interleaved) override {
    // A real card paces the reads; a short sleep keeps this one from spinning.
    std::this_thread::sleep_for(200us);
    const std::size_t block = blocks_++;
    if (block == failAt_) {
      return base::fail(audio::CaptureProblem{"the card went away"});
    }
    for (std::size_t i = 0; i < interleaved.size() / 2; ++i) {
      interleaved[2 * i] = static_cast<float>(frame_);
      interleaved[2 * i + 1] = -static_cast<float>(frame_);
      ++frame_;
    }
    for (const std::size_t at : overrunAt_) {
      if (at == block) {
        return audio::ReadOutcome::Overrun;
      }
    }
    return audio::ReadOutcome::Frames;
  }

 private:
  std::vector<std::size_t> overrunAt_;
  std::size_t failAt_;
  std::size_t blocks_ = 0;
  std::size_t frame_ = 0;
};

// What the main thread's event loop would be: a wake-up it can wait for.
class Wakes {
 public:
  void wake() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Generous: only a hang ends the wait.
  bool waitFor(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

constexpr std::size_t BlockFrames = 64;

TEST(CaptureThread, HandsOverConsecutiveFramesCapturedAfterTheRequest) {
  Wakes wakes;
  audio::CaptureThread thread(
      std::make_unique<CountingStream>(std::vector<std::size_t>{}, SIZE_MAX), 2, BlockFrames,
      [&] { wakes.wake(); });
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    const std::size_t frames = 100 + 37 * static_cast<std::size_t>(round);
    thread.request(frames);
    ASSERT_TRUE(wakes.waitFor(round));
    const auto capture = thread.take();
    ASSERT_TRUE(capture);
    EXPECT_FALSE(capture->interrupted);
    ASSERT_EQ(capture->interleaved.size(), 2 * frames);
    const float first = capture->interleaved[0];
    // Starts on a block: nothing from a block begun before the request.
    EXPECT_EQ(static_cast<std::size_t>(first) % BlockFrames, 0u);
    for (std::size_t i = 0; i < frames; ++i) {
      ASSERT_EQ(capture->interleaved[2 * i], first + static_cast<float>(i));
      ASSERT_EQ(capture->interleaved[2 * i + 1], -(first + static_cast<float>(i)));
    }
    EXPECT_FALSE(thread.take());
  }
  EXPECT_FALSE(thread.failure());
}

TEST(CaptureThread, MarksACaptureThatLostFrames) {
  Wakes wakes;
  // Blocks 3 to 40 all overrun, so any capture requested early sees one.
  std::vector<std::size_t> overruns;
  for (std::size_t b = 3; b <= 40; ++b) {
    overruns.push_back(b);
  }
  audio::CaptureThread thread(std::make_unique<CountingStream>(overruns, SIZE_MAX), 2, BlockFrames,
                              [&] { wakes.wake(); });
  thread.request(BlockFrames * 4);
  ASSERT_TRUE(wakes.waitFor(1));
  const auto capture = thread.take();
  ASSERT_TRUE(capture);
  EXPECT_TRUE(capture->interrupted);
}

TEST(CaptureThread, ReportsAStreamThatFailsAndWakesTheOwner) {
  Wakes wakes;
  audio::CaptureThread thread(std::make_unique<CountingStream>(std::vector<std::size_t>{}, 5), 2,
                              BlockFrames, [&] { wakes.wake(); });
  thread.request(BlockFrames * 1000);
  ASSERT_TRUE(wakes.waitFor(1));
  EXPECT_EQ(thread.failure(), std::optional<std::string>("the card went away"));
  EXPECT_FALSE(thread.take());
}

}  // namespace
