// How protocol/ fails. A value someone gives that the report cannot carry comes back as a
// base::Result whose Problem is ReportProblem (EncodeGenBlock). Below that check, the
// conversions take only values that passed it: a value they cannot convert is a broken invariant
// and raises one of the exceptions here, as does a generator number other than 1 or 2
// (std::out_of_range). The words a user reads are the front end's, never protocol/'s.
#pragma once

#include <stdexcept>

// Why a generator's block was not written.
enum class ReportProblem {
  FrequencyOutOfRange,  // the rounded millihertz value is outside 0 .. 4 294 967 295, or NaN/inf
};

// A floating-point value whose integer does not fit a signed 64-bit integer, or NaN/infinity.
class InvalidOperationError : public std::runtime_error {
 public:
  InvalidOperationError() : std::runtime_error("Invalid floating point operation") {}
};

// A frequency the report cannot carry without wrapping, given where the caller had to check it
// first (FrequencyFitsReport).
class FrequencyRangeError : public std::runtime_error {
 public:
  FrequencyRangeError() : std::runtime_error("frequency outside 0 .. 4294967.295 Hz") {}
};
