#include "protocol/ControlReport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/DdsWords.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"
#include "tests/protocol/GenStatePrinter.h"

namespace {

using ByteList = std::vector<std::uint8_t>;

// A run of bytes at an offset of a report; everything not covered is 0.
struct Fragment {
  std::size_t offset;
  ByteList bytes;
};

TReportBuffer reportOf(const std::vector<Fragment>& fragments) {
  TReportBuffer report{};
  for (const Fragment& fragment : fragments) {
    for (std::size_t i = 0; i < fragment.bytes.size(); ++i) {
      report.at(fragment.offset + i) = fragment.bytes[i];
    }
  }
  return report;
}

ByteList repeated(std::uint8_t byte, std::size_t count) {
  return ByteList(count, byte);
}

struct EncodeCall {
  std::uint8_t gen;
  bool enabled;
  std::uint16_t ctrlWord;
  double freqHz;
  std::uint32_t dwFreq;  // the value EncodeGenBlock gives back
};

struct DecodedGen {
  bool enabled;
  std::uint16_t ctrlWord;
  std::uint32_t dwFreq;
  double freqHz;
};

// Encode rows build HidOutReport from their calls and compare it with `report`; decode rows put
// `report` into HidInReport and compare the decoded generators.
struct ReportVector {
  const char* name;
  std::vector<EncodeCall> encodes;
  std::vector<Fragment> report;
  std::optional<std::array<DecodedGen, 2>> decoded;
};

const ByteList StartUpBlock = {0x00, 0x00, 0x20, 0x40, 0x42, 0x0F, 0x00, 0xF1, 0x69, 0x00, 0x40};
constexpr DecodedGen NothingDecoded = {false, 0, 0, 0.0};

TEST(ControlReport, ByteVectors) {
  const ReportVector vectors[] = {
      {"StartUpSettingsOfBothGenerators",
       {{1, true, cwSine, 1000.0, 1'000'000}, {2, true, cwSine, 1000.0, 1'000'000}},
       {{1, StartUpBlock}, {33, StartUpBlock}},
       std::nullopt},
      {"Gen1StoppedTriangleTenthHz",
       {{1, false, cwTriangle, 0.1, 100}},
       {{1, {0xFF, 0x02, 0x20, 0x64, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x40}}},
       std::nullopt},
      {"Gen2RunningSquareTopOfField",
       {{2, true, cwSquare, 999'999.9, 999'999'900}},
       {{33, {0x00, 0x28, 0x20, 0x9C, 0xC9, 0x9A, 0x3B, 0x09, 0x57, 0x8F, 0x42}}},
       std::nullopt},
      {"Gen1At2000HzCarriesTheTruncatedWord",
       {{1, true, cwSine, 2000.0, 2'000'000}},
       {{1, {0x00, 0x00, 0x20, 0x80, 0x84, 0x1E, 0x00, 0xE2, 0x53, 0x01, 0x40}}},
       std::nullopt},
      {"StoppedGeneratorStillCarriesWaveAndFrequency",
       {{1, false, cwSine, 1000.0, 1'000'000}},
       {{1, {0xFF, 0x00, 0x20, 0x40, 0x42, 0x0F, 0x00, 0xF1, 0x69, 0x00, 0x40}}},
       std::nullopt},
      {"NewBlockReplacesTheWholeOldOne",
       {{1, true, cwSquare, 999'999.9, 999'999'900}, {1, false, cwTriangle, 0.1, 100}},
       {{1, {0xFF, 0x02, 0x20, 0x64, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x40}}},
       std::nullopt},
      {"AboveTheFieldButWithin32BitsStillEncodes",
       {{2, true, cwSine, 1'000'000.0, 1'000'000'000}},
       {{33, {0x00, 0x00, 0x20, 0x00, 0xCA, 0x9A, 0x3B, 0x0A, 0x57, 0x8F, 0x42}}},
       std::nullopt},
      {"Decode440HzTriangleStopped",
       {},
       {{1, {0x00, 0x02, 0x20, 0xC0, 0xB6, 0x06, 0x00}}},
       std::array{DecodedGen{false, cwTriangle, 440'000, 440.0}, NothingDecoded}},
      {"DecodeLargestMilliHz",
       {},
       {{33, {0x01, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF}}},
       std::array{NothingDecoded, DecodedGen{true, cwSine, 4'294'967'295, 4'294'967.295}}},
      {"DecodeAnyNonZeroEnableByteAsOn",
       {},
       {{1, {0x01}}, {33, {0xFF}}},
       std::array{DecodedGen{true, 0, 0, 0.0}, DecodedGen{true, 0, 0, 0.0}}},
      {"DecodeAllZeroBeforeAnyReport", {}, {}, std::array{NothingDecoded, NothingDecoded}},
      {"DecodeIgnoresReportIdRegisterWordsAndReserved",
       {},
       {{0, {0x55}},
        {1, {0x00, 0x28, 0x20, 0x40, 0x42, 0x0F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {12, repeated(0xEE, 21)},
        {33, {0xFF, 0x34, 0x12, 0x80, 0x84, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {44, repeated(0xEE, 21)}},
       std::array{DecodedGen{false, cwSquare, 1'000'000, 1000.0},
                  DecodedGen{true, 0x1234, 2'000'000, 2000.0}}},
  };

  for (const ReportVector& vector : vectors) {
    SCOPED_TRACE(vector.name);
    TGenStateArray GenState = InitGeneratorState();
    TReportBuffer HidInReport{};
    TReportBuffer HidOutReport{};
    const TGenState startUp = GenState[1];
    const TReportBuffer report = reportOf(vector.report);

    if (vector.decoded) {
      HidInReport = report;
      GenState = DecodeInReport(HidInReport, GenState);
      for (std::uint8_t gen = 1; gen <= 2; ++gen) {
        SCOPED_TRACE(gen);
        const DecodedGen& want = (*vector.decoded)[gen - 1];
        TGenState expected = startUp;  // nothing but the four decoded fields changes
        expected.Enabled = want.enabled;
        expected.CtrlWord = want.ctrlWord;
        expected.dwFreq = want.dwFreq;
        expected.FreqHz = want.freqHz;
        EXPECT_EQ(GenState[gen], expected);
      }
      EXPECT_EQ(HidOutReport, TReportBuffer{});
    } else {
      for (const EncodeCall& call : vector.encodes) {
        const auto dwFreq =
            EncodeGenBlock(HidOutReport, call.gen, call.enabled, call.ctrlWord, call.freqHz);
        ASSERT_TRUE(dwFreq.ok());
        EXPECT_EQ(*dwFreq, call.dwFreq);
      }
      EXPECT_EQ(HidOutReport, report);
      // The mirror records what the generator reported, not what was sent.
      EXPECT_EQ(GenState[1], startUp);
      EXPECT_EQ(GenState[2], startUp);
      EXPECT_EQ(HidInReport, TReportBuffer{});
    }
  }
}

// A report whose every byte differs from anything an encode could write there.
TReportBuffer patternedReport() {
  TReportBuffer report{};
  for (std::size_t i = 0; i < report.size(); ++i) {
    report[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  return report;
}

TEST(EncodeGenBlock, RefusesAWrappingFrequencyBeforeWritingAnyByte) {
  struct Row {
    const char* name;
    double freqHz;
  };
  const Row rows[] = {
      {"Negative", -5.0},
      {"NegativeRoundingToMinusOneMilliHz", -0.0006},
      {"FiveMHzWouldWrapTo705kHz", 5'000'000.0},
      {"FirstMilliHzAbove32Bits", 4'294'967.2956},
      {"BeyondInt64", 1e300},
      {"NegativeBeyondInt64", -1e300},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"Infinity", std::numeric_limits<double>::infinity()},
      {"NegativeInfinity", -std::numeric_limits<double>::infinity()},
  };
  for (const Row& row : rows) {
    for (std::uint8_t gen = 1; gen <= 2; ++gen) {
      SCOPED_TRACE(std::string(row.name) + ", generator " + std::to_string(gen));
      TReportBuffer HidOutReport = patternedReport();

      const auto dwFreq = EncodeGenBlock(HidOutReport, gen, false, cwSquare, row.freqHz);
      ASSERT_FALSE(dwFreq.ok());
      EXPECT_EQ(dwFreq.problem(), ReportProblem::FrequencyOutOfRange);

      EXPECT_EQ(HidOutReport, patternedReport());
    }
  }
}

// The range is decided on the rounded millihertz value, the one that would be sent: a tiny
// negative frequency that rounds to 0 mHz is carried as 0 Hz rather than refused, because
// nothing wraps. -0.0006 Hz rounds to -1 mHz and is refused (see above).
TEST(EncodeGenBlock, AcceptsEveryFrequencyWhoseMilliHzFits32Bits) {
  struct Row {
    const char* name;
    double freqHz;
    std::uint32_t dwFreq;
    ByteList freqBytes;  // dwFreq, then the register words
  };
  const Row rows[] = {
      {"Largest", 4'294'967.295, 4'294'967'295, {0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x6F, 0xFE, 0x4A}},
      {"RoundsDownToLargest",
       4'294'967.2954,
       4'294'967'295,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x6F, 0xFE, 0x4A}},
      {"TinyNegativeRoundsToZero", -0.0004, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40}},
      {"NegativeZero", -0.0, 0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40}},
  };
  for (const Row& row : rows) {
    for (std::uint8_t gen = 1; gen <= 2; ++gen) {
      SCOPED_TRACE(std::string(row.name) + ", generator " + std::to_string(gen));
      TReportBuffer HidOutReport{};
      ByteList block = {EnableByteRunning, 0x28, 0x20};
      block.insert(block.end(), row.freqBytes.begin(), row.freqBytes.end());

      const auto dwFreq = EncodeGenBlock(HidOutReport, gen, true, cwSquare, row.freqHz);
      ASSERT_TRUE(dwFreq.ok());
      EXPECT_EQ(*dwFreq, row.dwFreq);

      EXPECT_EQ(HidOutReport, reportOf({{GenBlockOffset(gen), block}}));
    }
  }
}

TEST(EncodeGenBlock, RefusesAGeneratorNumberOtherThan1Or2) {
  for (const std::uint8_t gen : {0, 3, 255}) {
    SCOPED_TRACE(static_cast<int>(gen));
    TReportBuffer HidOutReport = patternedReport();

    EXPECT_THROW((void)EncodeGenBlock(HidOutReport, gen, true, cwSine, 1000.0), std::out_of_range);

    EXPECT_EQ(HidOutReport, patternedReport());
  }
}

TEST(DecodeInReport, RunsAgainOnUnchangedInputWithTheSameResult) {
  TGenStateArray GenState = InitGeneratorState();
  const TReportBuffer HidInReport = reportOf({{1, {0x00, 0x02, 0x20, 0xC0, 0xB6, 0x06, 0x00}}});
  GenState = DecodeInReport(HidInReport, GenState);
  const TGenState first = GenState[1];
  GenState[1].FreqHz = -1.0;

  GenState = DecodeInReport(HidInReport, GenState);

  EXPECT_EQ(GenState[1], first);
}

// The extended-precision division followed by a rounding to double, done by the x87 itself,
// against the plain double division the decoder uses.
TEST(DecodeInReport, FreqHzEqualsTheExtendedDivisionRoundedToDouble) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the x87 80-bit format on this platform";
  }
  std::vector<std::uint32_t> milliHz = {
      0, 1, 3, 7, 125, 999, 1000, 1001, 0x7FFF'FFFF, 0x8000'0000, 0xFFFF'FFFE, 0xFFFF'FFFF};
  std::mt19937 random(7);
  for (int i = 0; i < 1'000'000; ++i) {
    milliHz.push_back(static_cast<std::uint32_t>(random()));
  }
  std::uint64_t mismatches = 0;
  TGenStateArray GenState = InitGeneratorState();
  TReportBuffer HidInReport{};
  for (const std::uint32_t value : milliHz) {
    for (int i = 0; i < 4; ++i) {
      HidInReport[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    GenState = DecodeInReport(HidInReport, GenState);
    const double extended = static_cast<double>(static_cast<long double>(value) / 1000.0L);
    if (GenState[1].dwFreq != value || GenState[1].FreqHz != extended) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << "dwFreq " << value << " decodes to " << GenState[1].FreqHz;
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
