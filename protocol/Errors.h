// The errors the generator protocol raises.
#pragma once

#include <stdexcept>

// A floating-point value whose integer does not fit a signed 64-bit integer, or NaN/infinity.
class InvalidOperationError : public std::runtime_error {
 public:
  InvalidOperationError() : std::runtime_error("Invalid floating point operation") {}
};

// A frequency the report cannot carry without wrapping. The text is shown to the user.
class FrequencyRangeError : public std::runtime_error {
 public:
  FrequencyRangeError() : std::runtime_error("Fréquence hors plage : 0 à 4 294 967,295 Hz") {}
};
