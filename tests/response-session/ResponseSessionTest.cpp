// The measurement session without a toolkit: a simulated generator behind the link (it echoes
// every report) and a simulated sound card wired as a bench, generator 1 to the left input and
// through a first-order low-pass at 1 kHz to the right. Loops of the test's own play the window's:
// one queue (the link's too) and the two timers the session is given.
#include "response-session/ResponseSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/ReportLayout.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using Clock = std::chrono::steady_clock;
using Report = std::vector<std::uint8_t>;
// Generous: only a hang runs out of it.
constexpr auto Patience = std::chrono::seconds(60);

// At 1 kHz this is 1 / (1 + j): a magnitude of 0.707, or -3.01 dB, at -45 degrees.
std::complex<double> lowPass(double hz) {
  return 1.0 / std::complex<double>(1.0, hz / 1000.0);
}

Report generatorReport(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  // Zeroed first, so that the bytes outside the two blocks are equal in any two reports and whole
  // reports can be compared.
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return {report.begin(), report.end()};
}

// The state the generator reports before a run. A run that restores must end by writing exactly
// this report, both blocks included.
const Report Before =
    generatorReport(GenBlockFor(true, cwTriangle, 440.0), GenBlockFor(false, cwSquare, 50.0));

// One timer of the window's loop; it fires when the test serves the loop past its deadline.
class TestTimer final : public ResponseLoop {
 public:
  explicit TestTimer(hid::test::ManualEventLoop& events) : events_(events) {}
  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    // Holds one pending call: starting again replaces both the deadline and the callback, and the
    // earlier callback is dropped without being run.
    deadline_ = Clock::now() + delay;
    fire_ = std::move(fire);
  }
  // An empty callback is what disarmed means here, to armed() as to fireIfDue(). The old deadline
  // stays behind, but is not looked at without a callback.
  void stopTimer() override { fire_ = nullptr; }
  void post(std::function<void()> fn) override { events_.post(std::move(fn)); }

  bool armed() const { return fire_ != nullptr; }
  void fireIfDue() {
    if (fire_ && Clock::now() >= deadline_) {
      // The callback is taken out and the member cleared before the call, because the callback may
      // start this same timer again. Clearing afterwards would wipe out the new one. The explicit
      // nullptr is needed since a moved-from std::function need not be empty.
      auto fire = std::move(fire_);
      fire_ = nullptr;
      fire();
    }
  }

 private:
  hid::test::ManualEventLoop& events_;
  Clock::time_point deadline_{};
  std::function<void()> fire_;
};

// Holds the bench and writes down what the session reports: steps started, points, ends and
// generator states, in the order they come. The tests drive the session through open(),
// bindFirst() and start(), serve the loop and then compare these lists.
class ResponseSessionTest : public ::testing::Test {
 protected:
  ResponseSessionTest() {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
  }

  // The session over the bench; capture none: a program without a capture backend.
  void open(bool capture = true) {
    // Left empty when capture is false, which the session answers with the end NoCapture.
    ResponseSession::CaptureFactory makeCapture;
    if (capture) {
      makeCapture = [this] {
        audio::SimulatedBench bench;
        // Asked through the fixture, so the tone follows the report last written to the generator
        // instead of being fixed when the capture is made.
        bench.tone = [this] { return toneOfGenerator1(); };
        bench.dut = lowPass;
        bench.realTime = false;
        return audio::makeSimulatedCapture(bench);
      };
    }
    // The new session is built before the assignment destroys an old one. A test that opens more
    // than once resets session_ in between, so that two never share the timers.
    session_ = std::make_unique<ResponseSession>(
        events_, driverTimer_, waitTimer_, sim_.sharedHandle(), sim_.makeChangeSource(),
        std::move(makeCapture),
        ResponseSession::Events{
            [this](std::size_t step, std::size_t, double) { started_.push_back(step); },
            [this](const ResponsePoint& point) {
              // Stored before the hook runs, so a hook that looks at points_ already finds this
              // step in it.
              points_.push_back(point);
              if (onMeasured) {
                onMeasured();
              }
            },
            [this](const SessionEnd& end) { ends_.push_back(end); },
            [this](const GeneratorState& state) { states_.push_back(state); }});
    events_.runPending();  // the controller's first look at the devices, as a window's loop runs it
  }

  // Derives the sound from the last report written to the generator. Reports pushed by the
  // generator itself do not count, so until the session writes something the tone is the default
  // one.
  audio::SimulatedTone toneOfGenerator1() {
    const auto writes = sim_.writesTo(id_);
    if (writes.empty()) {
      return {};
    }
    TReportBuffer report{};
    std::copy_n(writes.back().begin(), report.size(), report.begin());
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
    // The frequency is the one the generator really makes of the request, not the request itself,
    // so the bench sounds as the device would.
    return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
  }

  static ResponsePlan plan(std::vector<double> frequencies, std::string input = "bench") {
    ResponsePlan plan;
    plan.frequencies = std::move(frequencies);
    plan.settle = std::chrono::milliseconds(1);
    plan.input = std::move(input);
    // Has the run put the generator back as it was; the check of the last write against Before
    // rests on it.
    plan.restore = true;
    return plan;
  }

  // Plays the window's loop on the test's own thread: the queue first, then the two timers. The
  // condition is tested before each turn, so one that already holds costs no wait. The timers fire
  // nowhere else, which means that a test serving events_ alone keeps them still.
  bool serveUntil(const std::function<bool()>& done) {
    const auto giveUp = Clock::now() + Patience;
    while (!done()) {
      if (Clock::now() > giveUp) {
        return false;
      }
      events_.waitAndRun(std::chrono::milliseconds(1));
      driverTimer_.fireIfDue();
      waitTimer_.fireIfDue();
    }
    return true;
  }
  bool ended() {
    // Holds as soon as one end is on record, so a test with several runs must empty ends_ between
    // them.
    return serveUntil([this] { return !ends_.empty(); });
  }

  hid::SimulatedBackend sim_;
  hid::SimulatedBackend::DeviceId id_{};
  hid::test::ManualEventLoop events_;
  TestTimer driverTimer_{events_};
  TestTimer waitTimer_{events_};
  // Declared after the generator, the loop and the timers it is given, so it is destroyed before
  // them.
  std::unique_ptr<ResponseSession> session_;
  std::vector<std::size_t> started_;
  std::vector<ResponsePoint> points_;
  std::vector<SessionEnd> ends_;
  std::vector<GeneratorState> states_;
  std::function<void()> onMeasured;
};

TEST_F(ResponseSessionTest, AMeasurementEndsCompletedWithEveryStepAndItsDistortion) {
  sim_.pushReport(id_, Before);
  open();
  session_->bindFirst();
  ASSERT_FALSE(states_.empty());
  EXPECT_EQ(states_.back().kind, GeneratorState::Kind::Bound) << states_.back().message;
  EXPECT_FALSE(states_.back().node.empty());

  // A decade below the corner, on it and a decade above: the expected gains are about -0.04, -3.01
  // and -20.04 dB.
  session_->start(plan({100.0, 1000.0, 10000.0}));
  EXPECT_TRUE(session_->running());
  ASSERT_TRUE(ended());
  // Waiting stops at the first end; this also checks that the same turn did not report a second
  // one.
  ASSERT_EQ(ends_.size(), 1u);
  const SessionEnd& end = ends_.front();
  EXPECT_EQ(end.kind, SessionEnd::Kind::Completed);
  EXPECT_TRUE(end.ok());
  EXPECT_EQ(end.measured, 3u);
  EXPECT_EQ(end.steps, 3u);
  EXPECT_EQ(end.input, "bench");
  EXPECT_FALSE(session_->running());
  EXPECT_EQ(started_, (std::vector<std::size_t>{1, 2, 3}));
  ASSERT_EQ(points_.size(), 3u);
  for (const ResponsePoint& point : points_) {
    SCOPED_TRACE(point.frequencyHz);
    EXPECT_NEAR(*point.gainDb, 20 * std::log10(std::abs(lowPass(point.frequencyHz))), 0.05);
    // The windows' read-out gives each step's THD, whatever the plan said.
    EXPECT_TRUE(point.distortion.has_value());
  }
  EXPECT_EQ(sim_.writesTo(id_).back(), Before);
}

// Start before the generator has reported: the session waits for its first report and measures
// once it comes, or ends in words after ReportWait, or on Stop, with nothing sent.
TEST_F(ResponseSessionTest, StartWaitsForTheGeneratorsFirstReport) {
  open();
  session_->bindFirst();
  session_->start(plan({1000.0}));
  EXPECT_TRUE(session_->running());
  // The wait has a timer of its own, apart from the driver's, so the two can be told apart here.
  EXPECT_TRUE(waitTimer_.armed());
  EXPECT_TRUE(sim_.writesTo(id_).empty());
  sim_.pushReport(id_, Before);
  ASSERT_TRUE(ended());
  EXPECT_EQ(ends_.front().kind, SessionEnd::Kind::Completed);
  // Left armed, it could still end the session with NoFirstReport after the report had come.
  EXPECT_FALSE(waitTimer_.armed());
  EXPECT_EQ(points_.size(), 1u);
}

TEST_F(ResponseSessionTest, NoFirstReportEndsTheWaitAfterReportWait) {
  open();
  session_->bindFirst();
  // Read before start(), while the timer takes its deadline later, so the time measured cannot
  // come out shorter than the wait.
  const auto started = Clock::now();
  session_->start(plan({1000.0, 2000.0}));
  ASSERT_TRUE(ended());
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  std::printf("waited %lld ms for the first report\n", static_cast<long long>(waited.count()));
  const SessionEnd& end = ends_.front();
  EXPECT_EQ(end.kind, SessionEnd::Kind::NoFirstReport);
  EXPECT_FALSE(end.ok());
  EXPECT_EQ(end.reportWait, ResponseSession::ReportWait);
  EXPECT_EQ(end.steps, 2u);
  EXPECT_GE(waited, ResponseSession::ReportWait);
  EXPECT_FALSE(session_->running());
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

TEST_F(ResponseSessionTest, StopDuringTheWaitEndsItBeforeTheFirstStep) {
  open();
  session_->bindFirst();
  session_->start(plan({1000.0}));
  // The end is reported within stop() itself: the next line looks for it without serving the loop.
  session_->stop();
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_.front().kind, SessionEnd::Kind::StoppedWaiting);
  EXPECT_FALSE(session_->running());
  EXPECT_FALSE(waitTimer_.armed());
  // A report now starts nothing.
  sim_.pushReport(id_, Before);
  // Gives the queue up to 100 ms to deliver the report, so that a session still listening would
  // show itself by an end or a write.
  for (int turn = 0; turn < 10; ++turn) {
    events_.waitAndRun(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ends_.size(), 1u);
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

// What ends a start before anything is sent, each with what its words need.
TEST_F(ResponseSessionTest, WhatEndsAStartBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    bool capture;
    ResponsePlan plan;
    SessionEnd::Kind kind;
    std::string message;
  };
  // One unusable step refuses the whole plan, though 1000 Hz is fine, and the end still counts
  // both steps. 0.05 Hz is more than half of the smallest step, 0.0931 Hz, and still makes 0 Hz:
  // it is not rounded to the nearest.
  const Case cases[] = {
      {"a step the DDS makes 0 Hz of", true, plan({0.05, 1000.0}), SessionEnd::Kind::PlanRefused,
       "a step of 0.050000 Hz synthesizes 0 Hz: the generator's smallest step is 0.0931 Hz"},
      {"a capture device that does not open", true, plan({1000.0}, "hw:9"),
       SessionEnd::Kind::CaptureNotOpened,
       "cannot open the capture device \"hw:9\": no such device"},
      {"a program without capture", false, plan({1000.0}), SessionEnd::Kind::NoCapture, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lasts through the loop, and the end of the case before would satisfy ended() at
    // once.
    ends_.clear();
    open(c.capture);
    session_->bindFirst();
    sim_.pushReport(id_, Before);
    session_->start(c.plan);
    ASSERT_TRUE(ended());
    EXPECT_EQ(ends_.front().kind, c.kind);
    EXPECT_EQ(ends_.front().message, c.message);
    EXPECT_EQ(ends_.front().steps, c.plan.frequencies.size());
    EXPECT_FALSE(session_->running());
    EXPECT_TRUE(sim_.writesTo(id_).empty());
    session_.reset();
  }
}

TEST_F(ResponseSessionTest, WithoutAGeneratorItSaysWhyNoneIsBound) {
  // Unplugged before open(), so the first look at the devices finds none.
  sim_.unplug(id_);
  open();
  session_->bindFirst();
  ASSERT_EQ(states_.size(), 1u);
  EXPECT_EQ(states_.front().kind, GeneratorState::Kind::NotBound);
  EXPECT_FALSE(states_.front().message.empty());
  session_->start(plan({1000.0}));
  // With nothing bound there is nothing to wait for: the end comes within start() and repeats the
  // reason bindFirst() gave.
  ASSERT_EQ(ends_.size(), 1u);
  EXPECT_EQ(ends_.front().kind, SessionEnd::Kind::NotBound);
  EXPECT_EQ(ends_.front().message, states_.front().message);
}

TEST_F(ResponseSessionTest, AGeneratorUnpluggedMidRunEndsItAfterTheStepsMeasured) {
  sim_.pushReport(id_, Before);
  open();
  session_->bindFirst();
  // Runs inside the session's own report of step 1, so the generator goes away between two steps.
  // The size test makes it happen once.
  onMeasured = [this] {
    if (points_.size() == 1) {
      sim_.unplug(id_);
    }
  };
  session_->start(plan({100.0, 1000.0, 10000.0}));
  ASSERT_TRUE(ended());
  EXPECT_EQ(ends_.front().kind, SessionEnd::Kind::GeneratorLost);
  EXPECT_EQ(ends_.front().measured, 1u);
  EXPECT_EQ(ends_.front().steps, 3u);
  ASSERT_FALSE(states_.empty());
  EXPECT_EQ(states_.back().kind, GeneratorState::Kind::Unplugged);
}

}  // namespace
