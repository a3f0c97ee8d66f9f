// The frequency conversions evaluated the plain way, in the x87's 80-bit long double, as the
// generator's firmware was tuned against. The production code gets the same bits with integer
// arithmetic; this is the independent reference the fuzzer holds it to. Meaningful only where long
// double has a 64-bit significand (x86 and x86-64 with GCC or Clang).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace fuzz {

inline constexpr bool HasX87LongDouble = std::numeric_limits<long double>::digits == 64;

// The signed 64-bit integers the conversions take their low 32 bits from; nothing where the x87's
// store to a 64-bit integer raises the invalid operation (out of range, NaN, infinity).
std::optional<std::int64_t> x87MilliHz(double freqHz);
std::optional<std::int64_t> x87TuningWord(double freqHz);
std::optional<std::int64_t> x87TuningWordTrunc(double freqHz);

}  // namespace fuzz
