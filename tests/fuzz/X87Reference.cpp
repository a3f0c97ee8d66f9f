#include "tests/fuzz/X87Reference.h"

#include <cmath>

namespace fuzz {
namespace {

constexpr long double MilliHzPerHz = 1000.0L;
constexpr long double TuningWordScale = 268435456.0L;  // 2^28
constexpr long double DdsClockHz = 25000000.0L;
constexpr long double TwoToThe63 = 9223372036854775808.0L;

// integral is already a whole number (or NaN/infinite). The comparisons are false for NaN.
std::optional<std::int64_t> storeInt64(long double integral) {
  if (!(integral >= -TwoToThe63 && integral < TwoToThe63)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(integral);
}

// f * 2^28 / 25 000 000: the product is exact (a power of two), the quotient rounded to 64 bits,
// then to a double. A quotient past the double range becomes infinite, which storeInt64 refuses,
// as the x87 refuses the overflow.
double tuningQuotient(double freqHz) {
  const long double quotient = static_cast<long double>(freqHz) * TuningWordScale / DdsClockHz;
  return static_cast<double>(quotient);
}

}  // namespace

// Every rounding below is to nearest, halves to even: the default mode, which nothing here
// changes. nearbyintl rounds in the current mode without raising inexact.
std::optional<std::int64_t> x87MilliHz(double freqHz) {
  // Exact: a 53-bit significand times a 10-bit 1000 fits the 64-bit significand.
  return storeInt64(std::nearbyintl(static_cast<long double>(freqHz) * MilliHzPerHz));
}

std::optional<std::int64_t> x87TuningWord(double freqHz) {
  return storeInt64(std::nearbyintl(static_cast<long double>(tuningQuotient(freqHz))));
}

std::optional<std::int64_t> x87TuningWordTrunc(double freqHz) {
  return storeInt64(std::truncl(static_cast<long double>(tuningQuotient(freqHz))));
}

}  // namespace fuzz
