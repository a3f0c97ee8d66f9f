#include "protocol/DdsWords.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "protocol/Errors.h"

namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(DdsWords, ConversionTable) {
  struct Row {
    const char* name;
    double freqHz;
    std::uint32_t milliHz;
    std::uint32_t tuningWord;
    std::uint32_t tuningWordTrunc;
    Bytes4 regBytesOfTrunc;
  };
  const Row rows[] = {
      {"Zero", 0.0, 0, 0, 0, {0x00, 0x40, 0x00, 0x40}},
      {"TenthHz", 0.1, 100, 1, 1, {0x01, 0x40, 0x00, 0x40}},
      {"OneHzRoundsUpTruncatesDown", 1.0, 1'000, 11, 10, {0x0A, 0x40, 0x00, 0x40}},
      {"Concert A", 440.0, 440'000, 4'724, 4'724, {0x74, 0x52, 0x00, 0x40}},
      {"StartFrequency", 1000.0, 1'000'000, 10'737, 10'737, {0xF1, 0x69, 0x00, 0x40}},
      {"TwoKHzRoundsUpTruncatesDown", 2000.0, 2'000'000, 21'475, 21'474, {0xE2, 0x53, 0x01, 0x40}},
      {"ExactlyTwoToThe21", 195'312.5, 195'312'500, 2'097'152, 2'097'152, {0x00, 0x40, 0x80, 0x40}},
      {"TopOfField", 999'999.9, 999'999'900, 10'737'417, 10'737'417, {0x09, 0x57, 0x8F, 0x42}},
      {"MilliHzWrapsTo32Bits",
       5'000'000.0,
       705'032'704,
       53'687'091,
       53'687'091,
       {0x33, 0x73, 0xCC, 0x4C}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FreqToMilliHz(row.freqHz), row.milliHz);
    EXPECT_EQ(FreqToTuningWord(row.freqHz), row.tuningWord);
    EXPECT_EQ(FreqToTuningWordTrunc(row.freqHz), row.tuningWordTrunc);
    EXPECT_EQ(FreqRegBytes(FreqToTuningWordTrunc(row.freqHz)), row.regBytesOfTrunc);
  }
}

TEST(DdsWords, MilliHzHalvesGoToTheEvenNeighbour) {
  struct Row {
    const char* name;
    double freqHz;
    std::uint32_t milliHz;
  };
  const Row rows[] = {
      {"62.5 down to 62", 0.0625, 62},
      {"187.5 up to 188", 0.1875, 188},
      {"312.5 down to 312", 0.3125, 312},
      {"-62.5 up to -62, wrapped", -0.0625, 0xFFFF'FFFFu - 61},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FreqToMilliHz(row.freqHz), row.milliHz);
  }
}

TEST(DdsWords, NegativeFrequenciesKeepTheLow32BitsOfTheirInteger) {
  EXPECT_EQ(FreqToMilliHz(-5.0), 4'294'962'296u);
  EXPECT_EQ(FreqToMilliHz(-0.0), 0u);
  // -10.737...: toward zero -10, to nearest -11.
  EXPECT_EQ(FreqToTuningWordTrunc(-1.0), 0xFFFF'FFF6u);
  EXPECT_EQ(FreqToTuningWord(-1.0), 0xFFFF'FFF5u);
}

// These frequencies put the quotient just past a midpoint between two doubles, and its 64-bit
// rounding lands exactly on that midpoint; the double rounding then goes to the even neighbour,
// one below what rounding the exact quotient straight to a double gives. Only the two-step
// evaluation gets these words right.
TEST(DdsWords, QuotientIsRoundedTo64BitsBeforeDouble) {
  struct Row {
    const char* name;
    double freqHz;
    bool nearest;
    std::uint32_t word;
  };
  const Row rows[] = {
      {"TruncJustBelowInteger", 26578157001541.74, false, 1'685'791'218},
      {"TruncJustBelowInteger2", 65893484520051.25, false, 3'055'010'788},
      {"NearestAtHalfGoesDown", 57755332373149.64, true, 1'421'345'872},
      {"NearestAtHalfGoesUp", 69036867532245.87, true, 725'121'968},
      {"NearestSmallerMagnitude", 989630938525.7308, true, 332'199'890},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::uint32_t word =
        row.nearest ? FreqToTuningWord(row.freqHz) : FreqToTuningWordTrunc(row.freqHz);
    EXPECT_EQ(word, row.word);
  }
}

TEST(DdsWords, TinyValuesGiveZero) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  for (const double f : {smallest, -smallest, std::numeric_limits<double>::min(), -0.0}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(FreqToMilliHz(f), 0u);
    EXPECT_EQ(FreqToTuningWord(f), 0u);
    EXPECT_EQ(FreqToTuningWordTrunc(f), 0u);
  }
}

TEST(DdsWords, FreqRegBytesKeepOnly28Bits) {
  struct Row {
    const char* name;
    std::uint32_t tuningWord;
    Bytes4 bytes;
  };
  const Row rows[] = {
      {"Largest28BitWord", (1u << 28) - 1, {0xFF, 0x7F, 0xFF, 0x7F}},
      {"TwoToThe28LikeZero", 1u << 28, {0x00, 0x40, 0x00, 0x40}},
      {"All32Bits", 0xFFFF'FFFFu, {0xFF, 0x7F, 0xFF, 0x7F}},
      {"LowHalfOnly", 0x3FFF, {0xFF, 0x7F, 0x00, 0x40}},
      {"HighHalfOnly", 0x3FFFu << 14, {0x00, 0x40, 0xFF, 0x7F}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FreqRegBytes(row.tuningWord), row.bytes);
  }
}

// Where the x87 store to a 64-bit integer would raise the invalid operation.
TEST(DdsWords, IntegerBeyondInt64IsInvalidOperation) {
  // 9 223 372 036 854 774 * 1000 fits a signed 64-bit integer; the next double up exceeds 2^63.
  const double largestMilliHzFreq = 9'223'372'036'854'774.0;
  const double firstTooLargeMilliHzFreq = 9'223'372'036'854'776.0;
  // f * 2^28 / 25e6 rounds to the double 2^63 here, one step above the largest int64.
  const double firstTooLargeTuningFreq = 8.589934592e17;
  const double largestTuningFreq = 8.589934591999999e17;

  EXPECT_EQ(FreqToMilliHz(largestMilliHzFreq), 4'294'965'488u);
  EXPECT_EQ(FreqToMilliHz(-largestMilliHzFreq), 1'808u);
  EXPECT_EQ(FreqToTuningWordTrunc(largestTuningFreq), 4'294'966'272u);
  // -2^63 itself is the smallest int64, so the negative side still fits.
  EXPECT_EQ(FreqToTuningWordTrunc(-firstTooLargeTuningFreq), 0u);
  EXPECT_EQ(FreqToTuningWord(-firstTooLargeTuningFreq), 0u);

  struct Row {
    const char* name;
    double freqHz;
    bool tuningWordFails;
  };
  const Row rows[] = {
      {"MilliHzAt2To63", firstTooLargeMilliHzFreq, false},
      {"NegativeMilliHzBelowMin", -firstTooLargeMilliHzFreq, false},
      {"TuningWordAt2To63", firstTooLargeTuningFreq, true},
      {"LargestDouble", std::numeric_limits<double>::max(), true},
      {"MostNegativeDouble", -std::numeric_limits<double>::max(), true},
      {"Infinity", Inf, true},
      {"NegativeInfinity", -Inf, true},
      {"NaN", NaN, true},
      {"NegativeNaN", -NaN, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The millihertz integer is about 100 times the tuning word's, so it always fails first.
    EXPECT_THROW(FreqToMilliHz(row.freqHz), InvalidOperationError);
    EXPECT_FALSE(FreqToMilliHzUnwrapped(row.freqHz).has_value());
    if (row.tuningWordFails) {
      EXPECT_THROW(FreqToTuningWord(row.freqHz), InvalidOperationError);
      EXPECT_THROW(FreqToTuningWordTrunc(row.freqHz), InvalidOperationError);
    } else {
      EXPECT_NO_THROW(FreqToTuningWord(row.freqHz));
      EXPECT_NO_THROW(FreqToTuningWordTrunc(row.freqHz));
    }
  }
}

TEST(DdsWords, InvalidOperationCarriesTheErrorText) {
  try {
    FreqToMilliHz(NaN);
    FAIL() << "no error raised";
  } catch (const InvalidOperationError& error) {
    EXPECT_EQ(std::string(error.what()), "Invalid floating point operation");
  }
}

TEST(DdsWords, UnwrappedMilliHzIsTheWholeInteger) {
  EXPECT_EQ(FreqToMilliHzUnwrapped(5'000'000.0), 5'000'000'000);
  EXPECT_EQ(FreqToMilliHzUnwrapped(-5.0), -5'000);
  EXPECT_EQ(FreqToMilliHzUnwrapped(0.1875), 188);
  EXPECT_EQ(FreqToMilliHzUnwrapped(-0.0004), 0);
}

}  // namespace
