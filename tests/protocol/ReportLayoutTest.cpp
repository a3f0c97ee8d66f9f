#include "protocol/ReportLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/DdsWords.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"

namespace {

using Block = std::array<std::uint8_t, GenBlockLength>;

// A block's settings and the eleven bytes they must give, written out by hand.
struct BlockCase {
  std::string name;
  bool enabled;
  std::uint16_t ctrlWord;
  double freqHz;
  Block bytes;
};

const std::vector<BlockCase> BlockCases = {
    {"StartUp",
     true,
     cwSine,
     1000.0,
     {0x00, 0x00, 0x20, 0x40, 0x42, 0x0F, 0x00, 0xF1, 0x69, 0x00, 0x40}},
    {"StoppedTriangleTenthHz",
     false,
     cwTriangle,
     0.1,
     {0xFF, 0x02, 0x20, 0x64, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x40}},
    {"SquareTopOfNominalRange",
     true,
     cwSquare,
     999'999.9,
     {0x00, 0x28, 0x20, 0x9C, 0xC9, 0x9A, 0x3B, 0x09, 0x57, 0x8F, 0x42}},
    {"TruncatedTuningWord",
     true,
     cwSine,
     2000.0,
     {0x00, 0x00, 0x20, 0x80, 0x84, 0x1E, 0x00, 0xE2, 0x53, 0x01, 0x40}},
    {"Zero", true, cwSine, 0.0, {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40}},
    {"LargestMilliHz",
     true,
     cwSine,
     4'294'967.295,
     {0x00, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC, 0x6F, 0xFE, 0x4A}},
};

class BlockTable : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockTable, SettingsGiveTheBytesAndTheBytesGiveTheSettingsBack) {
  const BlockCase& c = GetParam();
  const GenBlockFields fields = GenBlockFor(c.enabled, c.ctrlWord, c.freqHz);
  Block written{};
  WriteGenBlock(written, fields);
  EXPECT_EQ(written, c.bytes);

  const GenBlockFields read = ReadGenBlock(c.bytes);
  EXPECT_EQ(read, fields);
  EXPECT_EQ(read.enableByte, c.enabled ? EnableByteRunning : EnableByteStopped);
  EXPECT_EQ(read.ctrlWord, c.ctrlWord);
  EXPECT_EQ(read.dwFreq, FreqToMilliHz(c.freqHz));
  EXPECT_EQ(MilliHzToHz(read.dwFreq), c.freqHz);
}

INSTANTIATE_TEST_SUITE_P(ReportLayout, BlockTable, ::testing::ValuesIn(BlockCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReportLayout, BlocksSitAtOneAndThirtyThreeOfAReportAndOneLessInTheDataBytes) {
  TReportBuffer report{};
  EXPECT_EQ(GenBlockOfReport(report, 1).data(), report.data() + 1);
  EXPECT_EQ(GenBlockOfReport(report, 2).data(), report.data() + 33);

  std::array<std::uint8_t, ReportDataLength> data{};
  EXPECT_EQ(GenBlockOfData(data, 1).data(), data.data());
  EXPECT_EQ(GenBlockOfData(data, 2).data(), data.data() + 32);

  const TReportBuffer& constReport = report;
  EXPECT_EQ(GenBlockOfReport(constReport, 2).data(), report.data() + 33);
}

TEST(ReportLayout, AGeneratorNumberOtherThanOneOrTwoIsRefused) {
  TReportBuffer report{};
  std::array<std::uint8_t, ReportDataLength> data{};
  for (const int gen : {0, 3, -1, 256}) {
    EXPECT_THROW(GenBlockOfReport(report, gen), std::out_of_range) << gen;
    EXPECT_THROW(GenBlockOfData(data, gen), std::out_of_range) << gen;
  }
}

TEST(ReportLayout, WritingABlockTouchesItsElevenBytesOnly) {
  TReportBuffer report;
  report.fill(0xA5);
  WriteGenBlock(GenBlockOfReport(report, 2), GenBlockFor(true, cwSine, 1000.0));
  for (std::size_t i = 0; i < report.size(); ++i) {
    if (i < 33 || i >= 33 + GenBlockLength) {
      EXPECT_EQ(report[i], 0xA5) << "offset " << i;
    }
  }
}

TEST(ReportLayout, ReadingTakesTheFreq0WordsAsTheyStandEvenWhenTheyDisagree) {
  const Block bytes{0x01, 0x34, 0x12, 0x80, 0x84, 0x1E, 0x00, 0xCD, 0xAB, 0x01, 0xEF};
  const GenBlockFields fields = ReadGenBlock(bytes);
  EXPECT_EQ(fields.enableByte, 0x01);
  EXPECT_EQ(fields.ctrlWord, 0x1234);
  EXPECT_EQ(fields.dwFreq, 2'000'000u);
  EXPECT_EQ(fields.freq0Lsb, 0xABCD);
  EXPECT_EQ(fields.freq0Msb, 0xEF01);
}

struct LittleEndianCase {
  std::string name;
  std::uint32_t value;
  std::vector<std::uint8_t> bytes;  // as many as the field holds
};

class LittleEndianTable : public ::testing::TestWithParam<LittleEndianCase> {};

TEST_P(LittleEndianTable, StoresLowByteFirstAndLoadsItBack) {
  const LittleEndianCase& c = GetParam();
  std::vector<std::uint8_t> stored(c.bytes.size(), 0xEE);
  StoreLittleEndian(stored, c.value);
  EXPECT_EQ(stored, c.bytes);
  const std::uint32_t mask =
      c.bytes.size() >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * c.bytes.size())) - 1;
  EXPECT_EQ(LoadLittleEndian(c.bytes), c.value & mask);
}

INSTANTIATE_TEST_SUITE_P(
    ReportLayout, LittleEndianTable,
    ::testing::Values(LittleEndianCase{"OneByte", 0xAB, {0xAB}},
                      LittleEndianCase{"TwoBytes", 0x2028, {0x28, 0x20}},
                      LittleEndianCase{"TwoBytesDropTheTop", 0x12345678, {0x78, 0x56}},
                      LittleEndianCase{"FourBytes", 440'000, {0xC0, 0xB6, 0x06, 0x00}},
                      LittleEndianCase{"AllOnes", 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
                      LittleEndianCase{"Empty", 0x55, {}}),
    [](const auto& info) { return info.param.name; });

struct FitCase {
  std::string name;
  double freqHz;
  bool fits;
};

class FitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTable, FrequencyFitsReportExactlyWhereTheMilliHzFieldHoldsIt) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FrequencyFitsReport(c.freqHz), c.fits);
  if (c.fits) {
    EXPECT_NO_THROW(GenBlockFor(true, cwSine, c.freqHz));
  } else {
    EXPECT_THROW(GenBlockFor(true, cwSine, c.freqHz), FrequencyRangeError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ReportLayout, FitTable,
    ::testing::Values(FitCase{"Zero", 0.0, true}, FitCase{"NegativeZero", -0.0, true},
                      FitCase{"RoundsToZero", -0.0004, true},
                      FitCase{"RoundsToMinusOne", -0.0006, false},
                      FitCase{"Largest", 4'294'967.295, true},
                      FitCase{"LargestPlusRounding", 4'294'967.2954, true},
                      FitCase{"OneMilliHzTooMany", 4'294'967.296, false},
                      FitCase{"FiveMegahertz", 5'000'000.0, false},
                      FitCase{"NaN", std::numeric_limits<double>::quiet_NaN(), false},
                      FitCase{"Infinity", std::numeric_limits<double>::infinity(), false},
                      FitCase{"MinusInfinity", -std::numeric_limits<double>::infinity(), false}),
    [](const auto& info) { return info.param.name; });

TEST(ReportLayout, MilliHzToHzIsTheNearestDouble) {
  EXPECT_EQ(MilliHzToHz(0), 0.0);
  EXPECT_EQ(MilliHzToHz(440'000), 440.0);
  EXPECT_EQ(MilliHzToHz(100), 0.1);
  EXPECT_EQ(MilliHzToHz(0xFFFFFFFF), 4'294'967.295);
}

TEST(ReportLayout, Freq0WordsAreTheRegisterBytesTakenTwoAtATime) {
  for (const std::uint32_t tw : {0u, 10'737u, 21'474u, (1u << 28) - 1, 1u << 28}) {
    GenBlockFields fields;
    SetFreq0Words(fields, tw);
    const auto reg = FreqRegBytes(tw);
    EXPECT_EQ(fields.freq0Lsb, reg[0] | reg[1] << 8) << tw;
    EXPECT_EQ(fields.freq0Msb, reg[2] | reg[3] << 8) << tw;
  }
}

// The enable byte's one place: what the output sends and how each reader takes the input.
TEST(ReportLayout, EnableByteMeansWhatEachDirectionSays) {
  struct Row {
    const char* name;
    std::uint8_t byte;
    bool mirrorsEnabled;  // the mirror's flag, as it has always been decoded
    bool reportsRunning;  // what a program that shows or sends the state back reads
  };
  const Row rows[] = {
      {"Running", 0x00, false, true},
      {"Stopped", 0xFF, true, false},
      {"OtherNonZero", 0x01, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MirrorsEnabled(row.byte), row.mirrorsEnabled);
    EXPECT_EQ(ReportsRunning(row.byte), row.reportsRunning);
  }
  EXPECT_EQ(EnableByteFor(true), 0x00);
  EXPECT_EQ(EnableByteFor(false), 0xFF);
  EXPECT_TRUE(ReportsRunning(EnableByteFor(true))) << "a running generator's byte reads back so";
  EXPECT_FALSE(ReportsRunning(EnableByteFor(false)));
}

}  // namespace
