// The frequency-response measurement, once for every front: for each step it sets the generator's
// sine, lets it settle, captures, judges the capture (ResponseSequence) and moves on or tries
// again, and at the end puts the generator back as it was. It gives up on a silent card, a
// failed capture, a step that cannot be measured, a write that fails and a generator that goes.
// It runs on the front's thread, driven by the front's event loop through ResponseLoop; the
// capture thread only wakes it through ResponseLoop::post.
//
// response/'s one way to fail: what a user asked that cannot be measured (a range, a step)
// returns a base::Result whose ResponseProblem says why in the user's words. How a measurement
// ended is no failure of a call: it is the ResponseEnd every run reports. Nothing throws, but a
// ResponseSequence made of unchecked steps breaks an invariant.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "audio/CaptureThread.h"
#include "base/Result.h"
#include "measure/ResponsePoint.h"
#include "measure/StepAnalysis.h"
#include "protocol/GenState.h"
#include "response/ResponseProblem.h"
#include "response/ResponseSeams.h"
#include "response/ResponseSequence.h"

// What to measure.
struct ResponsePlan {
  int gen = 1;
  std::vector<double> frequencies;  // as typed: what the reports carry
  std::chrono::milliseconds settle{100};
  std::string input = "default";  // the capture device
  unsigned rateHz = 48000;
  ReferenceInput reference = ReferenceInput::Left;
  bool restore = false;  // the generator back as it was when the measurement ends
  // Each step's harmonic distortion in its point (measure/Distortion.h), for a front that shows
  // it: it costs about as much again as the rest of the step's analysis.
  bool distortion = false;
  // The device's impedance through a series resistor of this many ohms in each point
  // (measure/Impedance.h): the reference input at the generator's side of the resistor.
  std::optional<double> seriesOhms;
  // Each step's point from this many captures (ResponseSequence::MaxAverage at most), each of at
  // least minCycles whole periods (0: MinimumCaptureSeconds alone).
  unsigned average = 1;
  unsigned minCycles = 0;
};

// How a measurement ended.
struct ResponseEnd {
  enum class Kind {
    Completed,      // every step measured
    Stopped,        // the front stopped it (the user)
    GeneratorLost,  // the generator went
    WriteFailed,    // the report of step measured + 1 could not be written
    SilentCard,     // the capture delivered nothing for CaptureGrace beyond its length
    CaptureFailed,  // message: the stream failed
    StepFailed,     // message: a step could not be measured (ResponseSequence's words)
  };
  Kind kind = Kind::Completed;
  std::size_t measured = 0;  // steps measured
  std::size_t steps = 0;
  std::string message;
  // The plan asked to restore and the report from before could not be written.
  bool restoreFailed = false;
};

class ResponseDriver {
 public:
  // Every capture holds two channels: the reference and the device under test.
  static constexpr unsigned CaptureChannels = 2;
  // The capture thread reads 10 ms at a time.
  static constexpr unsigned BlocksPerSecond = 100;
  // Beyond its own length, how long a capture may take before the card counts as silent: a
  // bound for a busy (or emulated) machine, not a figure.
  static constexpr std::chrono::seconds CaptureGrace{10};
  // How long a failed write waits for the unplug it may be the first sign of.
  static constexpr std::chrono::seconds UnplugNoticeWait{2};

  struct Events {
    // The step's report was written (step from 1).
    std::function<void(std::size_t step, std::size_t steps, double synthesizedHz)> stepStarted;
    std::function<void(const ResponsePoint& point)> measured;
    // Once a run, after the generator was put back.
    std::function<void(const ResponseEnd& end)> ended;
  };

  // loop and generator outlive the driver.
  ResponseDriver(ResponseLoop& loop, ResponseGenerator& generator, Events events);
  ~ResponseDriver();
  ResponseDriver(const ResponseDriver&) = delete;
  ResponseDriver& operator=(const ResponseDriver&) = delete;

  // Whether every step of the plan can be measured (ResponseSequence::check).
  static base::Result<void, ResponseProblem> check(const ResponsePlan& plan);
  // The capture a plan needs.
  static audio::CaptureFormat captureFormat(const ResponsePlan& plan);

  // Starts measuring: before is the report that keeps everything as the generator has it (the
  // other generator included); each step sends it with the plan's generator on a sine at the
  // step's frequency. stream is open in captureFormat(plan). A problem: check() refused the plan,
  // and nothing was sent. Ignored while running.
  base::Result<void, ResponseProblem> start(const ResponsePlan& plan, const TReportBuffer& before,
                                            std::unique_ptr<audio::CaptureStream> stream);
  // Ends the run (Stopped); what was measured stays measured.
  void stop();
  // The front heard its generator go: the run ends (GeneratorLost).
  void generatorLost();

  bool running() const { return sequence_.has_value(); }
  std::size_t measuredSteps() const { return sequence_ ? sequence_->stepIndex() : 0; }

 private:
  enum class Phase { Settling, Capturing, AwaitingUnplug };

  void sendStep();
  void settle();
  void requestCapture();
  void onCaptureWake();
  void finish(ResponseEnd::Kind kind, std::string message = {});

  ResponseLoop& loop_;
  ResponseGenerator& generator_;
  Events events_;
  ResponsePlan plan_;
  TReportBuffer before_{};
  std::optional<ResponseSequence> sequence_;
  std::unique_ptr<audio::CaptureThread> capture_;
  Phase phase_ = Phase::Settling;
  // The capture thread's wake-ups reach the driver only while it lives.
  std::shared_ptr<ResponseDriver*> alive_;
};
