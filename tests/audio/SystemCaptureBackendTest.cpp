// The system's capture backend (ALSA on Linux, WASAPI on Windows, under Wine in the tests) under
// the capture thread, as the measurement uses it: its silent input listed and captured, whole
// captures handed over, the thread stopped while it reads, and an input that does not exist
// refused with words that name it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "audio/CaptureBackend.h"
#include "audio/CaptureThread.h"
#include "tests/audio/SilentInput.h"

namespace {

using namespace std::chrono_literals;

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
    return changed_.wait_for(lock, 60s, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

constexpr unsigned RateHz = 48000;
constexpr unsigned Channels = 2;
constexpr std::size_t BlockFrames = RateHz / 100;

TEST(SystemCaptureBackend, ListsTheSilentInput) {
  const std::string input = silentInput();
  if (input.empty()) {
    GTEST_SKIP() << "this system has no input known to be silent";
  }
  const auto inputs = audio::makeSystemCaptureBackend()->listInputs();
  const bool listed = std::any_of(inputs.begin(), inputs.end(), [&](const audio::CaptureInput& in) {
    return in.device == input || in.description == input;
  });
  EXPECT_TRUE(listed) << input << " is not among the " << inputs.size() << " inputs listed";
  EXPECT_LE(std::count_if(inputs.begin(), inputs.end(),
                          [](const audio::CaptureInput& in) { return in.isDefault; }),
            1);
}

TEST(SystemCaptureBackend, HandsOverWholeCapturesAndStopsWhileReading) {
  const std::string input = silentInput();
  if (input.empty()) {
    GTEST_SKIP() << "this system has no input known to be silent";
  }
  auto opened = audio::makeSystemCaptureBackend()->open({input, RateHz, Channels});
  ASSERT_TRUE(opened) << opened.problem().message;
  Wakes wakes;
  {
    audio::CaptureThread thread(std::move(opened.value()), Channels, BlockFrames,
                                [&] { wakes.wake(); });
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      const std::size_t frames = BlockFrames * 3 + 17 * static_cast<std::size_t>(round);
      thread.request(frames);
      ASSERT_TRUE(wakes.waitFor(round));
      ASSERT_FALSE(thread.failure()) << *thread.failure();
      const auto capture = thread.take();
      ASSERT_TRUE(capture);
      ASSERT_EQ(capture->interleaved.size(), frames * Channels);
      EXPECT_TRUE(std::all_of(capture->interleaved.begin(), capture->interleaved.end(),
                              [](float sample) { return sample == 0.0f; }));
    }
    // A minute's capture asked for, and the thread ended long before it: its destruction must
    // not wait for the capture (a hang here is the fault ctest's time-out reports).
    thread.request(std::size_t{RateHz} * 60);
    EXPECT_FALSE(thread.take());
  }
  EXPECT_TRUE(wakes.waitFor(3));
}

TEST(SystemCaptureBackend, RefusesAnInputThatDoesNotExistNamingIt) {
  const auto opened = audio::makeSystemCaptureBackend()->open({"No such input", RateHz, Channels});
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.problem().message.find("\"No such input\""), std::string::npos)
      << opened.problem().message;
}

}  // namespace
