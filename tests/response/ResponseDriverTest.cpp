// The measurement driver without a toolkit: a simulated generator behind the link (it echoes
// every report) and a simulated sound card wired as a bench, generator 1 to the left input and
// through a first-order low-pass at 1 kHz to the right. A loop of the test's own plays the
// front's event loop.
#include "response/ResponseDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "protocol/ReportLayout.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using Clock = std::chrono::steady_clock;
using Report = std::vector<std::uint8_t>;
// Generous: only a hang runs out of it.
constexpr auto Patience = std::chrono::seconds(60);

// The complex gain 1 / (1 + jf/1000): about -0.04 dB at 100 Hz, -3.01 dB and -45 degrees at 1 kHz,
// and -20.04 dB at 10 kHz.
std::complex<double> lowPass(double hz) {
  return 1.0 / std::complex<double>(1.0, hz / 1000.0);
}

TReportBuffer generatorReport(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return report;
}

// The state a run starts from and puts back. Its triangle at 440 Hz differs from the sine a sweep
// sends, so a restore is easy to tell among the writes, and the stopped 50 Hz square shows whether
// generator 2 was left alone.
const TReportBuffer Before =
    generatorReport(GenBlockFor(true, cwTriangle, 440.0), GenBlockFor(false, cwSquare, 50.0));

// The front's loop: a queue served on the test's thread and one timer. With fastForward the timer
// fires as soon as nothing else is queued, so a wait of seconds costs none.
class TestLoop final : public ResponseLoop {
 public:
  // There is one slot, so starting again replaces the timer that was waiting.
  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    deadline_ = Clock::now() + delay;
    fire_ = std::move(fire);
  }
  // An empty function is what marks the timer as stopped; the old deadline stays but is then
  // ignored.
  void stopTimer() override { fire_ = nullptr; }
  void post(std::function<void()> fn) override { events.post(std::move(fn)); }

  // Serves queued events first and the timer after them until done holds. A false return means the
  // patience ran out, so a hang fails the test instead of blocking it.
  bool serveUntil(const std::function<bool()>& done) {
    const auto giveUp = Clock::now() + Patience;
    while (!done()) {
      if (Clock::now() > giveUp) {
        return false;
      }
      const bool ran = events.waitAndRun(std::chrono::milliseconds(1)) > 0;
      if (fire_ && (Clock::now() >= deadline_ || (fastForward && !ran))) {
        // The slot is emptied before the call because the callback may start the timer again;
        // clearing it afterwards would wipe out the new one.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        fire();
      }
    }
    return true;
  }

  hid::test::ManualEventLoop events;  // the link's loop too
  bool fastForward = false;

 private:
  Clock::time_point deadline_{};
  std::function<void()> fire_;
};

// Joins the driver to the real link code: a send reports only whether it worked, and a loss is
// read from the binding. Both are held by reference and must outlive this object.
class LinkGenerator final : public ResponseGenerator {
 public:
  LinkGenerator(GeneratorLink& link, const FirstThatOpensBinding& binding)
      : link_(link), binding_(binding) {}
  bool send(const TReportBuffer& report) override { return link_.SendControlReport(report).ok(); }
  bool lost() const override { return binding_.lostGenerator(); }

 private:
  GeneratorLink& link_;
  const FirstThatOpensBinding& binding_;
};

// A card that delivers no frame: every read comes back empty-handed, a millisecond late.
class SilentStream final : public audio::CaptureStream {
 public:
  base::Result<audio::ReadOutcome, audio::CaptureProblem> read(std::span<float>) override {
    // The pause keeps a loop that reads again at once from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return audio::ReadOutcome::Overrun;
  }
};

class ResponseDriverTest : public ::testing::Test {
 protected:
  // The order matters. The link needs the plugged device and the loop, the binding needs the link,
  // and the driver comes last because it takes the generator built on both.
  ResponseDriverTest() {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
    link_ = std::make_unique<GeneratorLink>(loop_.events, sim_.sharedHandle(),
                                            sim_.makeChangeSource());
    binding_ = std::make_unique<FirstThatOpensBinding>(*link_);
    link_->events.ProcessMessages = [this] { loop_.events.runPending(); };
    // Only the bound device's node counts. The handler uses driver_, which is set further down, so
    // no unplug may be delivered before the constructor is through.
    link_->events.Unplug = [this](const std::string& node) {
      if (node == binding_->boundNode()) {
        driver_->generatorLost();
      }
    };
    EXPECT_TRUE(binding_->bind().ok());
    generator_ = std::make_unique<LinkGenerator>(*link_, *binding_);
    // The handlers record what the driver reports. onMeasured runs after the point is stored, so a
    // test's hook already finds it in points_.
    driver_ = std::make_unique<ResponseDriver>(
        loop_, *generator_,
        ResponseDriver::Events{
            [this](std::size_t step, std::size_t, double) { started_.push_back(step); },
            [this](const ResponsePoint& point) {
              points_.push_back(point);
              if (onMeasured) {
                onMeasured();
              }
            },
            [this](const ResponseEnd& end) { end_ = end; }});
  }

  std::unique_ptr<audio::CaptureStream> benchStream(const ResponsePlan& plan) {
    audio::SimulatedBench bench;
    // The tone is worked out from the last report written to the device, so the simulated sound
    // follows what the driver sends and no test has to set a frequency.
    bench.tone = [this]() -> audio::SimulatedTone {
      const auto writes = sim_.writesTo(id_);
      if (writes.empty()) {
        return {};
      }
      // A write may differ in length from the report, so only the shorter of the two lengths is
      // copied and the rest stays zero.
      TReportBuffer report{};
      std::copy_n(writes.back().begin(), std::min(writes.back().size(), report.size()),
                  report.begin());
      const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
      // The tone has the frequency the generator can really synthesize, not the one asked for, and
      // it sounds only while the enable byte says the block runs.
      return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
    };
    bench.dut = lowPass;
    bench.realTime = false;
    // The format comes from the driver itself, so the stream delivers what this plan expects.
    auto opened = audio::makeSimulatedCapture(bench)->open(ResponseDriver::captureFormat(plan));
    // An EXPECT, as gtest's fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(opened.ok());
    return std::move(opened.value());
  }

  // The settling time is cut to a millisecond to keep the tests quick. The input's name comes back
  // in the silent card's message, and restore is on so that each ending can be checked for the
  // report it puts back or leaves out.
  static ResponsePlan plan(std::vector<double> frequencies) {
    ResponsePlan plan;
    plan.gen = 1;
    plan.frequencies = std::move(frequencies);
    plan.settle = std::chrono::milliseconds(1);
    plan.input = "bench";
    plan.restore = true;
    return plan;
  }

  bool ended() {
    return loop_.serveUntil([this] { return end_.has_value(); });
  }

  // Members are destroyed in reverse, so the driver goes before the generator, binding, link, loop
  // and backend it works on. Keep that order when adding one.
  hid::SimulatedBackend sim_;
  hid::SimulatedBackend::DeviceId id_{};
  TestLoop loop_;
  std::unique_ptr<GeneratorLink> link_;
  std::unique_ptr<FirstThatOpensBinding> binding_;
  std::unique_ptr<LinkGenerator> generator_;
  std::unique_ptr<ResponseDriver> driver_;
  std::vector<std::size_t> started_;
  std::vector<ResponsePoint> points_;
  std::optional<ResponseEnd> end_;
  std::function<void()> onMeasured;
};

// Covers the whole path: each step is written to the simulated device, heard by the bench through
// the low-pass, and measured back as a gain.
TEST_F(ResponseDriverTest, AFullSweepMeasuresEveryStepAndRestoresTheGenerator) {
  const ResponsePlan measured = plan({100.0, 1000.0, 10000.0});
  ASSERT_TRUE(driver_->start(measured, Before, benchStream(measured)).ok());
  ASSERT_TRUE(ended());
  EXPECT_EQ(end_->kind, ResponseEnd::Kind::Completed);
  EXPECT_EQ(end_->measured, 3u);
  EXPECT_EQ(end_->steps, 3u);
  EXPECT_FALSE(end_->restoreFailed);
  EXPECT_FALSE(driver_->running());
  EXPECT_EQ(started_, (std::vector<std::size_t>{1, 2, 3}));
  ASSERT_EQ(points_.size(), 3u);
  for (const ResponsePoint& point : points_) {
    SCOPED_TRACE(point.frequencyHz);
    // 0.05 dB of room around the filter's exact gain, for instance -3.01 dB at 1 kHz.
    EXPECT_NEAR(*point.gainDb, 20 * std::log10(std::abs(lowPass(point.frequencyHz))), 0.05);
  }
  // A report a step, generator 2 as it was, then the report from before.
  const auto writes = sim_.writesTo(id_);
  // Three steps and one restore make four writes.
  ASSERT_EQ(writes.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    TReportBuffer step{};
    std::copy_n(writes[k].begin(), step.size(), step.begin());
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(step, 1)),
              GenBlockFor(true, cwSine, measured.frequencies[k]));
    // Each step's report carries generator 2's block from Before, so a sweep on one generator does
    // not disturb the other.
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(step, 2)), GenBlockFor(false, cwSquare, 50.0));
  }
  EXPECT_EQ(writes.back(), Report(Before.begin(), Before.end()));
}

// The stream answers every read but brings no frames, so only the driver's own timer can end the
// run. By then the first step has been sent and none measured, which makes two writes with the
// restore.
TEST_F(ResponseDriverTest, ASilentCardEndsTheRunWithItsWords) {
  loop_.fastForward = true;  // the capture's ten seconds of grace, at once
  ASSERT_TRUE(driver_->start(plan({100.0, 1000.0}), Before, std::make_unique<SilentStream>()).ok());
  ASSERT_TRUE(ended());
  EXPECT_EQ(end_->kind, ResponseEnd::Kind::SilentCard);
  EXPECT_EQ(end_->message, "the capture device \"bench\" delivered nothing for 10 s");
  EXPECT_EQ(end_->measured, 0u);
  EXPECT_TRUE(points_.empty());
  // The first step, then the generator put back.
  const auto writes = sim_.writesTo(id_);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes.back(), Report(Before.begin(), Before.end()));
}

TEST_F(ResponseDriverTest, AGeneratorLostMidSweepEndsTheRunWithoutAWriteAfter) {
  // Pulls the device from within the measured callback, while the run is still going. The size
  // check limits it to the first point; the loss then reaches the driver through the link's Unplug
  // handler.
  onMeasured = [this] {
    if (points_.size() == 1) {
      sim_.unplug(id_);
    }
  };
  const ResponsePlan measured = plan({100.0, 1000.0, 10000.0});
  ASSERT_TRUE(driver_->start(measured, Before, benchStream(measured)).ok());
  ASSERT_TRUE(ended());
  EXPECT_EQ(end_->kind, ResponseEnd::Kind::GeneratorLost);
  EXPECT_EQ(end_->measured, 1u);
  EXPECT_EQ(end_->steps, 3u);
  // A restore that was not tried does not count as failed.
  EXPECT_FALSE(end_->restoreFailed);
  EXPECT_EQ(points_.size(), 1u);
  // The first step went; nothing was written once the generator had gone, no restore either.
  EXPECT_LE(sim_.writesTo(id_).size(), 2u);
  for (const auto& write : sim_.writesTo(id_)) {
    EXPECT_NE(write, Report(Before.begin(), Before.end()));
  }
}

struct RefusalCase {
  std::string name;
  std::vector<double> frequencies;
  std::string message;
};

// The bad frequency stands first in one row and second in the others, so a check of the first step
// alone would not do. The upper limit is a 32-bit count of millihertz: 5 MHz is 5,000,000,000 mHz,
// above 4,294,967,295.
const std::vector<RefusalCase> RefusalCases = {
    // Below one tuning-word step (25 MHz / 2^28): the DDS makes 0 Hz, which has no period.
    {"BelowOneDdsStep",
     {0.05, 1000.0},
     "a step of 0.050000 Hz synthesizes 0 Hz: the generator's smallest step is 0.0931 Hz"},
    {"Zero",
     {1000.0, 0.0},
     "a step of 0.000000 Hz synthesizes 0 Hz: the generator's smallest step is 0.0931 Hz"},
    {"BeyondTheReport",
     {1000.0, 5e6},
     "a step of 5000000.000000 Hz is out of range (0 to 4294967.295 Hz)"},
    {"AtHalfTheRate",
     {1000.0, 24001.0},
     "a step of 24001.000000 Hz is not below half the sample rate (24000 Hz)"},
};

// check and start must refuse in the same words. The refusal comes back as start's result and not
// as an end event, so end_ stays empty, and the same driver has to be idle again for the next row.
TEST_F(ResponseDriverTest, AStepThatCannotBeMeasuredIsRefusedBeforeAnythingIsSent) {
  for (const auto& c : RefusalCases) {
    SCOPED_TRACE(c.name);
    const ResponsePlan refused = plan(c.frequencies);
    const auto checked = ResponseDriver::check(refused);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.problem().message, c.message);
    const auto started = driver_->start(refused, Before, std::make_unique<SilentStream>());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.problem().message, c.message);
    EXPECT_FALSE(driver_->running());
    EXPECT_FALSE(end_);
    EXPECT_TRUE(sim_.writesTo(id_).empty());
  }
  // The lowest step that synthesizes something is measured as any other.
  EXPECT_TRUE(ResponseDriver::check(plan({0.1, 1000.0})).ok());
}

// The impedance needs a resistor that is one and both of its sides: refused before anything is
// sent, in the user's words.
TEST_F(ResponseDriverTest, AnImpedancePlanWithoutAResistorOrAReferenceIsRefused) {
  struct Case {
    double ohms;
    ReferenceInput reference;
    std::string message;
  };
  const std::string noResistor = "the series resistor must be above 0 ohms";
  // NaN and infinity have rows of their own because simple comparisons miss them: NaN is not below
  // or equal to 0, and infinity is above it.
  const std::vector<Case> cases = {
      {0.0, ReferenceInput::Left, noResistor},
      {-10.0, ReferenceInput::Left, noResistor},
      {std::numeric_limits<double>::quiet_NaN(), ReferenceInput::Left, noResistor},
      {std::numeric_limits<double>::infinity(), ReferenceInput::Right, noResistor},
      {10.0, ReferenceInput::None,
       "the impedance needs a reference input at the generator's side of the resistor"},
  };
  for (const Case& c : cases) {
    // Four rows share one message, so the resistance is added to tell them apart in a failure.
    SCOPED_TRACE(c.message + " " + std::to_string(c.ohms));
    ResponsePlan refused = plan({1000.0});
    refused.seriesOhms = c.ohms;
    refused.reference = c.reference;
    const auto started = driver_->start(refused, Before, std::make_unique<SilentStream>());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.problem().message, c.message);
    EXPECT_FALSE(driver_->running());
    EXPECT_TRUE(sim_.writesTo(id_).empty());
  }
  // The counterpart that passes: a finite resistor above 0 with a reference, here on the right
  // input, so the refusals are not a ban on impedance plans as such.
  ResponsePlan fine = plan({1000.0});
  fine.seriesOhms = 10.0;
  fine.reference = ReferenceInput::Right;
  EXPECT_TRUE(ResponseDriver::check(fine).ok());
}

}  // namespace
