// tivolanctl's command line: GNU long options ("--gen 2" or "--gen=2"), one command word.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/StepAnalysis.h"
#include "protocol/GeneratorReading.h"
#include "response/SweepSchedule.h"

enum class CommandKind { List, Get, Set, Watch, Sweep, Response };

struct SweepRequest {
  int gen = 1;
  SweepRange range;
  std::chrono::nanoseconds dwell{0};
  std::size_t repeat = 1;
  bool restore = false;
};

// response: a stepped sine through the device under test, captured by the sound card.
struct ResponseRequest {
  int gen = 1;
  SweepRange range;
  std::chrono::milliseconds settle{100};
  std::string input = "default";
  unsigned rateHz = 48000;
  ReferenceInput reference = ReferenceInput::Left;
  std::optional<std::string> csvPath;
  std::optional<std::string> frdPath;   // frequency, dB and degrees, for speaker-design programs
  std::optional<std::string> plotPath;  // .svg or .png
  std::optional<std::string> thdPlotPath;
  bool restore = false;
  // Each step's impedance of the device behind a series resistor of this many ohms (--impedance
  // --series-ohms R), and where to write it as a .zma file and a plot.
  std::optional<double> seriesOhms;
  std::optional<std::string> zmaPath;
  std::optional<std::string> impedancePlotPath;  // .svg or .png
  bool distortion = false;   // each step's harmonics, THD and THD+N after its gain and phase
  unsigned average = 1;      // captures combined into each step's point
  unsigned minCycles = 0;    // whole periods each capture holds at least; 0: its length alone
  bool unwrapPhase = false;  // phases continuous from the first step's, not in (-180, 180]
  bool delay = false;        // each step's group delay, and the path's delay from the phase's slope
  // A loopback run saved as a calibration, and one taken out of each step (response/Calibration.h).
  std::optional<std::string> calibratePath;
  std::optional<std::string> calibrationPath;
  // Measures nothing: reads a CSV or .frd of ours and prints and draws it again.
  std::optional<std::string> replotPath;
  bool listInputs = false;  // --list-inputs: only list the capture inputs
};

struct Invocation {
  CommandKind kind = CommandKind::List;
  bool json = false;
  std::optional<std::string> devicePath;
  // The generator with this USB serial number string, as `list` shows it (--serial).
  std::optional<std::string> serialNumber;
  // How long get, set and sweep wait for the generator's first report.
  std::chrono::milliseconds reportTimeout{1000};
  bool otherDefaults = false;
  SettingsChange change;  // set
  SweepRequest sweep;     // sweep
  ResponseRequest response;
};

// What the command line asks for: a command to run, a text to print (--help, --version) or a
// usage error.
struct ParsedCommandLine {
  std::optional<Invocation> invocation;
  std::string output;  // help or version text, for standard output
  std::string error;   // without the program name; exit status 2
};

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args);

std::string_view commandName(CommandKind kind);
inline constexpr std::string_view ProgramName = "tivolanctl";
