// What measure/ can refuse. The analysis of a capture never fails (its verdict says when the
// figures must not be used); a function that cannot work on the values it was given returns a
// base::Result with one of these, and nothing here throws.
#pragma once

enum class MeasureProblem {
  NoPeriod,  // the frequency is 0, negative, infinite or not a number: it has no period
  TooLong,   // whole periods of so low a frequency would not fit in a buffer
};
