// The files a response is saved in and read back from: our CSV (the comment lines of
// ResponseSetup, then the columns of ResponseOutput) and the .frd that speaker-design programs
// read (frequency in Hz, level in dB, phase in degrees; '*' starts a comment), with the same
// comment lines. Both are read back by readResponseFile, which takes only a file of ours that is
// whole: anything else is refused with the line and what was expected there, never guessed at.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "measure/ResponsePoint.h"
#include "response/ResponseOutput.h"
#include "response/ResponseSetup.h"

std::string responseCsvFile(const ResponseSetup& setup, const std::vector<ResponsePoint>& points,
                            ResponseColumns columns);
// One line a step, in rising frequency (a sweep downwards is turned round), the frequency as
// synthesized. The level is the gain with a reference and the measured level in dBFS without
// one, whose phase is then 0; a step with no level (digital silence) has no line.
std::string responseFrdFile(const ResponseSetup& setup, const std::vector<ResponsePoint>& points);

enum class ResponseFileKind { Csv, Frd };

struct ResponseFile {
  ResponseFileKind kind = ResponseFileKind::Csv;
  unsigned rateHz = 48000;
  ReferenceInput reference = ReferenceInput::Left;
  unsigned minCycles = 0;
  std::optional<unsigned> channels;  // the comment lines' "channels:", where given
  ResponseColumns columns = ResponseColumns::GainAndPhase;
  std::size_t steps = 0;  // of the run, which may have stopped early
  std::vector<ResponsePoint> points;
  // The comment lines' "delay:", where the run gave it.
  std::optional<double> delayMs;
  std::size_t delayFitted = 0;
};

struct ResponseFileProblem {
  std::size_t line = 0;  // from 1; 0 for the file as a whole
  std::string message;   // what was expected there, and what was found
};

// Bounds on what is read: far beyond a file of ours (a line of the widest CSV holds under a
// kilobyte), small enough that a wrong file costs nothing.
inline constexpr std::size_t MaxResponseLineBytes = 4096;
inline constexpr std::size_t MaxResponseFileBytes = std::size_t{256} << 20;

// The file's text, as the two writers above make it. Every number read is finite, the
// frequencies lie above 0 and below half the rate and move one way (up for .frd), and the points
// are as many as the comment lines say were measured.
base::Result<ResponseFile, ResponseFileProblem> readResponseFile(std::string_view text);
