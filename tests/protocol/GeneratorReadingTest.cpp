// What a report says of each generator, and the whole report that changes one generator while
// the other keeps exactly what the generator reported.
#include "protocol/GeneratorReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"

namespace {

// An input report's data bytes, as the generator sends them: each block at its offset, the
// report ID left out.
TReportData reportData(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  TReportData data{};
  std::copy(report.begin() + ReportIdBytes, report.end(), data.begin());
  return data;
}

// Generator 1 stopped on a triangle at 2500.5 Hz, generator 2 running a square at 440 Hz.
const TReportData Reported =
    reportData(GenBlockFor(false, cwTriangle, 2500.5), GenBlockFor(true, cwSquare, 440.0));

TEST(GeneratorReading, ReadsEachGeneratorWithWhatItsDdsReallyMakes) {
  const GeneratorReading first = readGenerator(Reported, 1);
  EXPECT_EQ(first.gen, 1);
  EXPECT_FALSE(first.running);
  EXPECT_EQ(first.enableByte, EnableByteStopped);
  EXPECT_EQ(first.ctrlWord, cwTriangle);
  EXPECT_EQ(first.milliHz, 2500500u);
  EXPECT_DOUBLE_EQ(first.frequencyHz, 2500.5);
  EXPECT_EQ(first.tuningWord, FreqToTuningWordTrunc(2500.5));
  EXPECT_DOUBLE_EQ(first.synthesizedHz, first.tuningWord * 25e6 / 268435456.0);

  const GeneratorReading second = readGenerator(Reported, 2);
  EXPECT_TRUE(second.running);
  EXPECT_EQ(second.ctrlWord, cwSquare);
  EXPECT_EQ(second.milliHz, 440000u);
}

TEST(GeneratorReading, OnlyTheOutputsRunningByteReadsAsRunning) {
  for (const int byte : {0x01, 0x7F, 0xFE, 0xFF}) {
    GenBlockFields block = GenBlockFor(true, cwSine, 1000.0);
    block.enableByte = static_cast<std::uint8_t>(byte);
    const TReportData data = reportData(block, block);
    EXPECT_FALSE(readGenerator(data, 1).running) << byte;
    // Sent back as a stopped generator: the change of the other one must not start it.
    const auto merged = mergeChange(data, SettingsChange{2, {}, {}, 500.0}, false);
    ASSERT_TRUE(merged);
    EXPECT_FALSE((*merged)[1].running) << byte;
  }
}

struct ChangeCase {
  const char* name;
  SettingsChange change;
  GeneratorSettings gen1;
  GeneratorSettings gen2;
};

TEST(GeneratorReading, AChangeTouchesOnlyWhatItGivesOfItsGenerator) {
  const ChangeCase cases[] = {
      {"nothing", {1, {}, {}, {}}, {false, cwTriangle, 2500.5}, {true, cwSquare, 440.0}},
      {"generator 1's frequency",
       {1, {}, {}, 1000.0},
       {false, cwTriangle, 1000.0},
       {true, cwSquare, 440.0}},
      {"generator 1 on", {1, true, {}, {}}, {true, cwTriangle, 2500.5}, {true, cwSquare, 440.0}},
      {"generator 2 off, sine, 3 Hz",
       {2, false, cwSine, 3.0},
       {false, cwTriangle, 2500.5},
       {false, cwSine, 3.0}},
      {"generator 2's waveform",
       {2, {}, cwTriangle, {}},
       {false, cwTriangle, 2500.5},
       {true, cwTriangle, 440.0}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto merged = mergeChange(Reported, c.change, false);
    ASSERT_TRUE(merged);
    BothGenerators expected;
    expected[1] = c.gen1;
    expected[2] = c.gen2;
    EXPECT_EQ(outputReport(*merged), outputReport(expected));
  }
}

TEST(GeneratorReading, TheUntouchedGeneratorGoesBackByteForByte) {
  const auto merged = mergeChange(Reported, SettingsChange{1, true, cwSine, 123.4}, false);
  ASSERT_TRUE(merged);
  const TReportBuffer report = outputReport(*merged);
  const auto sentBack = GenBlockOfReport(report, 2);
  const auto reported = GenBlockOfData(Reported, 2);
  EXPECT_TRUE(std::equal(sentBack.begin(), sentBack.end(), reported.begin()));
  EXPECT_EQ(report[0], 0) << "the generator's reports carry no report ID";
}

TEST(GeneratorReading, WithoutAReportTheOtherGeneratorIsUnknownUnlessDefaultsAreAskedFor) {
  const SettingsChange change{2, {}, {}, 440.0};
  EXPECT_FALSE(mergeChange(std::nullopt, change, false));

  const auto withDefaults = mergeChange(std::nullopt, change, true);
  ASSERT_TRUE(withDefaults);
  // The panel's start-up settings: on, sine, 1000.0 Hz.
  EXPECT_TRUE((*withDefaults)[1].running);
  EXPECT_EQ((*withDefaults)[1].ctrlWord, cwSine);
  EXPECT_DOUBLE_EQ((*withDefaults)[1].frequencyHz, 1000.0);
  EXPECT_DOUBLE_EQ((*withDefaults)[2].frequencyHz, 440.0);
}

}  // namespace
