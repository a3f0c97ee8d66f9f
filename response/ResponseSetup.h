// How a response was measured, as the comment lines at the top of its files say it: a file read
// back months later still tells what range, rate, wiring and settling gave its figures.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "measure/StepAnalysis.h"
#include "response/SweepSchedule.h"

struct ResponseSetup {
  std::string program;  // the program and its version, "tivolanctl response 1.4.0"
  int gen = 1;
  SweepRange range;
  unsigned rateHz = 48000;
  unsigned channels = 2;  // the capture's
  std::string input;      // the capture device, as the user named it
  ReferenceInput reference = ReferenceInput::Left;
  std::optional<double> seriesOhms;  // the resistor the impedance was measured through
  std::chrono::milliseconds settle{100};
  unsigned average = 1;     // captures combined into each step
  unsigned minCycles = 0;   // whole periods each capture holds at least; 0: no more than its length
  bool unwrapped = false;   // the phases continuous from the first step's, not in (-180, 180]
  std::string calibration;  // the file taken out of each step; empty: none
  std::string date;         // when the run ended, "2027-01-04T11:30:45.120Z"
  std::size_t measured = 0;
  std::size_t steps = 0;
  // The delay of the path from the phase's slope (response/PhaseTrack.h), over that many steps.
  std::optional<double> delayMs;
  std::size_t delayFitted = 0;
};

// The reference input as the command line and the files name it: left, right or none.
std::string referenceText(ReferenceInput reference);

// The comment lines, each starting with mark ('#' for CSV, '*' for .frd) and ending in a newline:
// the first names the program, then "key: value" lines. Text from outside (the input's name) has
// its control characters replaced, so it cannot end its line early.
std::string responseSetupComments(const ResponseSetup& setup, char mark);

// Which first line marks a file as ours.
inline constexpr std::string_view ResponseFileProgram = "tivolanctl response";
