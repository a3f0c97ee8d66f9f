// tivolanctl's commands over whatever backend it is given: the system's in the program, a
// simulated one in the tests and the benchmark.
// The one way to fail in cli/: a base::Result whose problem is the text the user reads after
// "tivolanctl: " (a wrong command line is options::Problem, exit status 2; no generator, no
// access, no report or an unplug exit with 1). Exceptions only for what ends the program.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/CaptureBackend.h"
#include "cli/SweepRunner.h"
#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "loop/MainLoop.h"
#include "options/OptionParser.h"

class GeneratorSession;

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;  // no generator, no access, no report, unplugged
inline constexpr int ExitUsage = options::ExitUsage;  // a wrong command line

struct ToolContext {
  ToolContext(std::ostream& out, std::ostream& err,
              std::function<std::unique_ptr<hid::HidBackend>()> makeBackend,
              std::function<std::unique_ptr<hid::DeviceChangeSource>()> makeChanges)
      : out(out),
        err(err),
        makeBackend(std::move(makeBackend)),
        makeChanges(std::move(makeChanges)) {}

  std::ostream& out;
  std::ostream& err;
  std::function<std::unique_ptr<hid::HidBackend>()> makeBackend;
  // May return null: then nothing reports plug and unplug.
  std::function<std::unique_ptr<hid::DeviceChangeSource>()> makeChanges;
  std::function<std::unique_ptr<Waiter>()> makeWaiter = [] { return makeSystemWaiter(); };
  // Null: the loop's own clock, which serves the HID layer while it waits.
  std::function<std::unique_ptr<SweepClock>(MainLoop&, GeneratorSession&)> makeSweepClock;
  // The sound card's capture, for response; null where the program has none.
  std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture;
  std::function<std::chrono::system_clock::time_point()> wallClock = [] {
    return std::chrono::system_clock::now();
  };
};

// Runs one command line (without the program name) and returns the exit status.
int runTool(const std::vector<std::string_view>& args, ToolContext& context);

// The sweep clock of the program: sleeping serves the loop, and Ctrl-C or an unplug ends it.
std::unique_ptr<SweepClock> makeLoopSweepClock(MainLoop& loop, GeneratorSession& session);
