// The conversions against two independent references: exact integer arithmetic over every tenth
// of a hertz the frequency fields can hold, and the x87 extended-precision evaluation itself where
// the compiler's long double is that format.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>

#include "protocol/DdsWords.h"
#include "protocol/Errors.h"

namespace {

constexpr std::uint32_t TenthsInField = 10'000'000;  // 0.0 .. 999 999.9 Hz

// k tenths of a hertz give the tuning word k * 2^28 / (10 * 25e6) = k * 2^21 / 5^9.
constexpr std::uint64_t TenthsWordNumerator = std::uint64_t{1} << 21;
constexpr std::uint64_t TenthsWordDenominator = 1'953'125;

TEST(DdsWordsReference, EveryTenthOfAHertzMatchesExactIntegerArithmetic) {
  std::uint64_t mismatches = 0;
  for (std::uint32_t k = 0; k < TenthsInField; ++k) {
    const double freqHz = k / 10.0;
    const std::uint64_t scaled = k * TenthsWordNumerator;
    const std::uint64_t truncated = scaled / TenthsWordDenominator;
    // The denominator is odd, so the quotient is never halfway between two integers.
    const std::uint64_t nearest =
        truncated + ((scaled % TenthsWordDenominator) * 2 > TenthsWordDenominator ? 1 : 0);
    const std::uint32_t trunc = FreqToTuningWordTrunc(freqHz);
    const std::uint32_t rounded = FreqToTuningWord(freqHz);
    const std::uint32_t milliHz = FreqToMilliHz(freqHz);
    if (trunc != truncated || rounded != nearest || milliHz != 100 * k) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << "k = " << k << ": trunc " << trunc << " (want " << truncated
                      << "), rounded " << rounded << " (want " << nearest << "), milliHz "
                      << milliHz << " (want " << 100 * k << ")";
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

bool longDoubleIsX87Extended() {
  return std::numeric_limits<long double>::digits == 64;
}

// The evaluation as the x87 does it: exact product, quotient rounded to a 64-bit significand,
// stored as a double, then stored as a 64-bit integer. Empty where that store is invalid.
std::optional<std::int64_t> x87TuningWord(double freqHz, bool nearest) {
  const long double quotient = static_cast<long double>(freqHz) * 268435456.0L / 25000000.0L;
  const double stored = static_cast<double>(quotient);
  if (!(stored >= -0x1p63 && stored < 0x1p63)) {
    return std::nullopt;
  }
  return nearest ? std::llrint(stored) : static_cast<std::int64_t>(stored);
}

std::optional<std::int64_t> x87MilliHz(double freqHz) {
  const long double product = static_cast<long double>(freqHz) * 1000.0L;
  if (!(product >= -0x1p63L && product < 0x1p63L)) {
    return std::nullopt;
  }
  return std::llrint(product);
}

template <typename Convert>
std::optional<std::uint32_t> lowBitsOrNothing(Convert convert, double freqHz) {
  try {
    return convert(freqHz);
  } catch (const InvalidOperationError&) {
    return std::nullopt;
  }
}

std::optional<std::uint32_t> lowBitsOf(std::optional<std::int64_t> integer) {
  if (!integer) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*integer));
}

class X87Comparison : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!longDoubleIsX87Extended()) {
      GTEST_SKIP() << "long double is not the x87 80-bit format on this platform";
    }
  }

  void compare(double freqHz) {
    ++compared_;
    const bool same =
        lowBitsOrNothing(FreqToTuningWordTrunc, freqHz) ==
            lowBitsOf(x87TuningWord(freqHz, false)) &&
        lowBitsOrNothing(FreqToTuningWord, freqHz) == lowBitsOf(x87TuningWord(freqHz, true)) &&
        lowBitsOrNothing(FreqToMilliHz, freqHz) == lowBitsOf(x87MilliHz(freqHz));
    if (!same && ++mismatches_ <= 5) {
      ADD_FAILURE() << "differs from the x87 evaluation at " << std::hexfloat << freqHz
                    << std::defaultfloat << " (" << freqHz << ")";
    }
  }

  // f and the few doubles on either side of it.
  void compareAround(double freqHz) {
    constexpr int ulps = 3;
    double below = freqHz;
    double above = freqHz;
    compare(freqHz);
    for (int i = 0; i < ulps; ++i) {
      below = std::nextafter(below, -std::numeric_limits<double>::infinity());
      above = std::nextafter(above, std::numeric_limits<double>::infinity());
      compare(below);
      compare(above);
    }
  }

  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(mismatches_, 0u) << "of " << compared_ << " values";
    }
  }

  std::mt19937_64 random_{20240611};
  std::uint64_t compared_ = 0;
  std::uint64_t mismatches_ = 0;
};

constexpr int Samples = 200'000;

TEST_F(X87Comparison, AnyBitPattern) {
  // Every exponent, NaNs and infinities included. Most of these are far too large or far too
  // small to be interesting, so fewer samples do.
  for (int i = 0; i < Samples / 4; ++i) {
    compare(std::bit_cast<double>(random_()));
  }
}

TEST_F(X87Comparison, MagnitudesUpToBeyondTheInt64Limit) {
  std::uniform_real_distribution<double> log10Magnitude(-4.0, 19.5);
  for (int i = 0; i < Samples; ++i) {
    const double magnitude = std::pow(10.0, log10Magnitude(random_));
    compare((random_() & 1) != 0 ? -magnitude : magnitude);
  }
}

TEST_F(X87Comparison, NonTenthsInTheFieldRange) {
  std::uniform_real_distribution<double> freqHz(0.0, 1'000'000.0);
  for (int i = 0; i < Samples; ++i) {
    compare(freqHz(random_));
  }
}

// Frequencies whose tuning word or millihertz value lies at or near an integer or a half, where
// the rounding of every step decides the result.
TEST_F(X87Comparison, NearIntegersAndHalves) {
  const std::uint64_t ranges[] = {100, 100'000, 100'000'000, 100'000'000'000,
                                  1'000'000'000'000'000};
  const double hzPerTuningStep = 25'000'000.0 / 268'435'456.0;
  for (const std::uint64_t range : ranges) {
    std::uniform_int_distribution<std::uint64_t> integer(0, range);
    for (int i = 0; i < Samples / 50; ++i) {
      const double n = static_cast<double>(integer(random_));
      for (const double step : {0.0, 0.5}) {
        compareAround((n + step) * hzPerTuningStep);
        compareAround((n + step) / 1000.0);
        compareAround(-(n + step) * hzPerTuningStep);
      }
    }
  }
}

TEST_F(X87Comparison, DoubleRoundingCases) {
  for (const double freqHz : {26578157001541.74, 16255743431495.967, 75376634374240.6,
                              57755332373149.64, 69036867532245.87, 989630938525.7308}) {
    compareAround(freqHz);
  }
}

TEST_F(X87Comparison, Int64Limits) {
  compareAround(0x1p63 / 1000.0);
  compareAround(-0x1p63 / 1000.0);
  compareAround(0x1p63 * 25'000'000.0 / 268'435'456.0);
  compareAround(-0x1p63 * 25'000'000.0 / 268'435'456.0);
}

}  // namespace
