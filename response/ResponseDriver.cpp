/*
 * Runs a measurement as a chain of callbacks: a step's tone is sent, a timer covers the settling,
 * the capture thread is asked for frames, and its wake-up has them judged and the next move
 * chosen. The waits lie in the loop's timer, which each state arms anew for its own purpose.
 * phase_ says which wait is on, and a value in sequence_ is what makes the driver count as
 * running. Apart from destruction, every running measurement ends in finish().
 */
#include "response/ResponseDriver.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "protocol/ControlReport.h"
#include "protocol/ReportLayout.h"

ResponseDriver::ResponseDriver(ResponseLoop& loop, ResponseGenerator& generator, Events events)
    : loop_(loop),
      generator_(generator),
      events_(std::move(events)),
      alive_(std::make_shared<ResponseDriver*>(this)) {}

// Destruction in mid-run neither restores the generator nor reports an end; stop() does both.
ResponseDriver::~ResponseDriver() {
  // The capture thread stops (and wakes no one) before the rest goes.
  capture_.reset();
  if (running()) {
    loop_.stopTimer();
  }
}

base::Result<void, ResponseProblem> ResponseDriver::check(const ResponsePlan& plan) {
  if (plan.seriesOhms) {
    // Asked as "not (finite and above 0)", so NaN and infinity are refused along with 0 and
    // negative values.
    if (!(std::isfinite(*plan.seriesOhms) && *plan.seriesOhms > 0.0)) {
      return base::fail(ResponseProblem{"the series resistor must be above 0 ohms"});
    }
    // The current through the device is what the resistor's two sides tell.
    if (plan.reference == ReferenceInput::None) {
      return base::fail(ResponseProblem{
          "the impedance needs a reference input at the generator's side of the resistor"});
    }
  }
  if (plan.average < 1 || plan.average > ResponseSequence::MaxAverage) {
    return base::fail(ResponseProblem{"a step combines 1 to " +
                                      std::to_string(ResponseSequence::MaxAverage) + " captures"});
  }
  return ResponseSequence::check(plan.frequencies, plan.rateHz, plan.minCycles);
}

audio::CaptureFormat ResponseDriver::captureFormat(const ResponsePlan& plan) {
  return audio::CaptureFormat{plan.input, plan.rateHz, CaptureChannels};
}

base::Result<void, ResponseProblem> ResponseDriver::start(
    const ResponsePlan& plan, const TReportBuffer& before,
    std::unique_ptr<audio::CaptureStream> stream) {
  // The stream handed in is destroyed on this path, and the running measurement goes on
  // undisturbed.
  if (running()) {
    return {};
  }
  if (auto checked = check(plan); !checked) {
    return checked;
  }
  plan_ = plan;
  before_ = before;
  before_[0] = 0;  // the report-ID slot: the generator's reports carry no report ID
  std::weak_ptr<ResponseDriver*> alive = alive_;
  // At 48000 Hz a block is 480 frames. The callback's use of this is covered by order: capture_ is
  // reset before the driver goes.
  capture_ = std::make_unique<audio::CaptureThread>(std::move(stream), CaptureChannels,
                                                    plan.rateHz / BlocksPerSecond, [this, alive] {
                                                      // On the capture thread: the wake-up goes
                                                      // through the front's queue, and finds the
                                                      // driver only if it still lives.
                                                      loop_.post([alive] {
                                                        if (const auto self = alive.lock()) {
                                                          (*self)->onCaptureWake();
                                                        }
                                                      });
                                                    });
  // From here running() is true. sendStep() may already end the run, its ended event included,
  // before start() returns success.
  sequence_.emplace(plan.frequencies, plan.rateHz, plan.reference, plan.distortion, plan.average,
                    plan.minCycles, plan.seriesOhms);
  sendStep();
  return {};
}

void ResponseDriver::stop() {
  if (running()) {
    finish(ResponseEnd::Kind::Stopped);
  }
}

void ResponseDriver::generatorLost() {
  if (running()) {
    finish(ResponseEnd::Kind::GeneratorLost);
  }
}

void ResponseDriver::sendStep() {
  // Each report is built from before_, not from the last one sent, so everything but this
  // generator's block stays as it was.
  TReportBuffer report = before_;
  // check() refused every step the report cannot carry before the run began.
  (void)EncodeGenBlock(report, static_cast<std::uint8_t>(plan_.gen), true, cwSine,
                       sequence_->frequency());
  if (!generator_.send(report)) {
    // A write to a generator just pulled out fails before the system's word of the unplug
    // arrives: wait for that word a moment, so the user hears what happened.
    if (generator_.lost()) {
      finish(ResponseEnd::Kind::GeneratorLost);
      return;
    }
    phase_ = Phase::AwaitingUnplug;
    // If generatorLost() comes during the wait, it ends the run at once, and finish() stops this
    // timer.
    loop_.startTimer(UnplugNoticeWait, [this] {
      finish(generator_.lost() ? ResponseEnd::Kind::GeneratorLost : ResponseEnd::Kind::WriteFailed);
    });
    return;
  }
  if (events_.stepStarted) {
    events_.stepStarted(sequence_->stepIndex() + 1, sequence_->stepCount(),
                        sequence_->synthesized());
  }
  settle();
}

void ResponseDriver::settle() {
  phase_ = Phase::Settling;
  loop_.startTimer(plan_.settle, [this] { requestCapture(); });
}

void ResponseDriver::requestCapture() {
  phase_ = Phase::Capturing;
  const std::size_t frames = sequence_->captureFrames();
  capture_->request(frames);
  // Rounded up, so the wait is never shorter than the capture: 4801 frames at 48000 Hz are 100.02
  // ms, taken as 101.
  const auto length = std::chrono::milliseconds(
      static_cast<std::int64_t>(std::ceil(1000.0 * static_cast<double>(frames) / plan_.rateHz)));
  loop_.startTimer(length + CaptureGrace, [this] {
    finish(ResponseEnd::Kind::SilentCard, "the capture device \"" + plan_.input +
                                              "\" delivered nothing for " +
                                              std::to_string(CaptureGrace.count()) + " s");
  });
}

void ResponseDriver::onCaptureWake() {
  // A wake-up posted earlier can arrive after the run has ended or moved on to settling, and is
  // then dropped.
  if (!running() || phase_ != Phase::Capturing) {
    return;
  }
  if (const auto failed = capture_->failure()) {
    finish(ResponseEnd::Kind::CaptureFailed, *failed);
    return;
  }
  auto capture = capture_->take();
  // A wake-up without a finished capture changes nothing: the timer for the silent card keeps
  // running.
  if (!capture) {
    return;
  }
  loop_.stopTimer();
  // Judging also moves the sequence on, so after Measured, done() and frequency() already speak of
  // the next step.
  auto judgement = sequence_->judge(capture->interleaved, capture->interrupted);
  switch (judgement.kind) {
    case ResponseSequence::Judgement::Kind::Measured:
      if (events_.measured) {
        events_.measured(judgement.point);
      }
      if (sequence_->done()) {
        finish(ResponseEnd::Kind::Completed);
      } else {
        sendStep();
      }
      return;
    case ResponseSequence::Judgement::Kind::Captured:
      // The tone has settled already: the step's next capture follows at once.
      requestCapture();
      return;
    case ResponseSequence::Judgement::Kind::Again:
      // Waits again without a new report: the generator still has this step's tone.
      settle();
      return;
    case ResponseSequence::Judgement::Kind::Failed:
      finish(ResponseEnd::Kind::StepFailed, std::move(judgement.failure));
      return;
  }
}

// The order matters. The counts are read before sequence_ goes, and the generator is restored
// before the event. By then running() is false, so the handler may start a new run.
void ResponseDriver::finish(ResponseEnd::Kind kind, std::string message) {
  loop_.stopTimer();
  capture_.reset();
  ResponseEnd end;
  end.kind = kind;
  end.measured = sequence_->stepIndex();
  end.steps = sequence_->stepCount();
  end.message = std::move(message);
  sequence_.reset();
  // With the generator gone no restoring is tried, and restoreFailed stays false.
  if (plan_.restore && !generator_.lost()) {
    end.restoreFailed = !generator_.send(before_);
  }
  if (events_.ended) {
    events_.ended(end);
  }
}
