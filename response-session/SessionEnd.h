// What a measurement session tells its window, as values: how a measurement ended and which
// generator is bound. Each window words them in its own language; the figures the words need
// travel with them. The messages carried are the lower layers' own words (a plan the driver
// refuses, a binding that fails, a capture that cannot open or fails), shown as they are.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

struct SessionEnd {
  enum class Kind {
    Completed,         // every step measured
    Stopped,           // the user stopped it after `measured` steps
    GeneratorLost,     // the generator went after `measured` steps
    WriteFailed,       // the report of step measured + 1 could not be written
    SilentCard,        // the capture device `input` delivered nothing for `silence`
    CaptureFailed,     // message: the stream failed
    StepFailed,        // message: a step could not be measured
    PlanRefused,       // message: the driver refused the plan; nothing was sent
    NotBound,          // message: why no generator could be bound
    NoFirstReport,     // the generator did not report within `reportWait`
    StoppedWaiting,    // the user stopped it before the first step
    NoCapture,         // the program has no sound-card capture
    CaptureNotOpened,  // message: why the capture device did not open
  };
  Kind kind = Kind::Completed;
  std::size_t measured = 0;  // steps measured
  std::size_t steps = 0;
  std::string input;  // the capture device, UTF-8
  std::chrono::milliseconds reportWait{0};
  std::chrono::seconds silence{0};
  std::string message;
  // The plan asked to restore and the report from before could not be written.
  bool restoreFailed = false;

  bool ok() const { return kind == Kind::Completed; }
};

struct GeneratorState {
  enum class Kind {
    Bound,      // node: the generator's device node
    Unplugged,  // the bound generator went
    NotBound,   // message: why none is bound (the binding's words)
  };
  Kind kind = Kind::NotBound;
  std::string node;
  std::string message;
};
