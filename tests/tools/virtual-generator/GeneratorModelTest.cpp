/*
 * Checks the state the virtual generator keeps for its two channels and how reports change it. An
 * output report goes in through applyOutputReport, which returns a verdict, and inputReport gives
 * the state back as 64 data bytes without a report ID. Most tests write a report or a channel and
 * compare the state as hex text, with PowerOnData as the state of a fresh model. A refused report
 * must leave that state as it was.
 */
#include "tools/virtual-generator/GeneratorModel.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "protocol/ControlReport.h"
#include "protocol/GenState.h"
#include "tools/virtual-generator/HexBytes.h"

namespace {

// Bad hex marks the test as failed but doesn't stop it: the caller goes on with no bytes. An empty
// text is valid and gives an empty report.
std::vector<std::uint8_t> bytes(const std::string& hex) {
  const auto parsed = parseHex(hex);
  EXPECT_TRUE(parsed.has_value()) << hex;
  return parsed.value_or(std::vector<std::uint8_t>{});
}

// Each byte brings its own leading space, so the result can be appended directly to a block.
std::string zeros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += " 00";
  }
  return text;
}

// Generator 1 stopped, triangle, 0.1 Hz; generator 2 running, square, 999 999.9 Hz.
const std::string ChangedBlock1 = "FF 02 20 64 00 00 00 01 40 00 40";
// Multi-byte fields have the low byte first: 28 20 is the control word 0x2028, 9C C9 9A 3B is
// 0x3B9AC99C or 999 999 900 mHz, and 09 57 and 8F 42 are the FREQ0 words 0x5709 and 0x428F. An
// enable byte of 00 means running.
const std::string ChangedBlock2 = "00 28 20 9C C9 9A 3B 09 57 8F 42";
// 11 bytes of state and 21 reserved ones make a block of 32, and two blocks make the 64 data
// bytes.
const std::string ChangedData = ChangedBlock1 + zeros(21) + " " + ChangedBlock2 + zeros(21);
// Running, sine, 1000.0 Hz.
const std::string PowerOnBlock = "00 00 20 40 42 0F 00 F1 69 00 40";
// The frequency bytes 40 42 0F 00 are 0x000F4240, 1 000 000 mHz.
const std::string PowerOnData = PowerOnBlock + zeros(21) + " " + PowerOnBlock + zeros(21);

TEST(GeneratorModel, StartsOnSineAt1000HzOnBothChannels) {
  const GeneratorModel model;
  EXPECT_EQ(formatHex(model.inputReport()), PowerOnData);
}

TEST(GeneratorModel, DecodesEveryFieldOfBothBlocks) {
  GeneratorModel model;
  ASSERT_EQ(model.applyOutputReport(bytes("00 " + ChangedData)), OutputVerdict::Applied);
  EXPECT_EQ(model.channel(1), (ChannelState{0xFF, cwTriangle, 100, 0x4001, 0x4000}));
  EXPECT_EQ(model.channel(2), (ChannelState{0x00, cwSquare, 999'999'900, 0x5709, 0x428F}));
}

// The kernel hands an output report over with or without its report-ID byte depending on the
// transport; only the two well-formed shapes may change the generator.
struct OutputCase {
  const char* name;
  std::string report;
  OutputVerdict verdict;
  // The input report expected afterwards: ChangedData if the report was applied, PowerOnData if it
  // was refused.
  std::string stateAfter;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const OutputCase& c, std::ostream* os) {
  *os << c.name;
}

class GeneratorModelOutput : public testing::TestWithParam<OutputCase> {};

// Each row gets a fresh model, so a refused report that changed even one byte would differ from
// PowerOnData.
TEST_P(GeneratorModelOutput, AppliesOnlyWellFormedReports) {
  const OutputCase& c = GetParam();
  GeneratorModel model;
  EXPECT_EQ(model.applyOutputReport(bytes(c.report)), c.verdict);
  EXPECT_EQ(formatHex(model.inputReport()), c.stateAfter);
}

// Length decides first how a report is read: 65 bytes start with an ID, which must be 0, and 64
// bytes are all data, so the FF at their start is an enable byte and not a wrong ID.
INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratorModelOutput,
    testing::Values(OutputCase{"ReportIdThen64DataBytes", "00 " + ChangedData,
                               OutputVerdict::Applied, ChangedData},
                    OutputCase{"Only64DataBytes", ChangedData, OutputVerdict::Applied, ChangedData},
                    OutputCase{"NonZeroReportId", "05 " + ChangedData,
                               OutputVerdict::NonZeroReportId, PowerOnData},
                    OutputCase{"ShortReport", "00 FF 02 20", OutputVerdict::WrongLength,
                               PowerOnData},
                    OutputCase{"OneByteTooMany", "00 " + ChangedData + " 00",
                               OutputVerdict::WrongLength, PowerOnData},
                    OutputCase{"Empty", "", OutputVerdict::WrongLength, PowerOnData}),
    [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST(GeneratorModel, AnswersWithStateOnlyNotWithReservedBytes) {
  GeneratorModel model;
  std::vector<std::uint8_t> report = bytes("00 " + ChangedData);
  // Indexes here count the report ID at 0: block 1 has its state in bytes 1 to 11 and its reserved
  // bytes from 12, and block 2 ends at 64.
  report[12] = 0xAA;  // first reserved byte of block 1
  report[64] = 0xBB;  // last reserved byte of block 2
  ASSERT_EQ(model.applyOutputReport(report), OutputVerdict::Applied);
  EXPECT_EQ(formatHex(model.inputReport()), ChangedData);
}

TEST(GeneratorModel, EchoesAnEnableByteOtherThanOnAndOffUnchanged) {
  GeneratorModel model;
  std::vector<std::uint8_t> report = bytes("00 " + ChangedData);
  report[GenBlockOffset(2)] = 0x01;
  ASSERT_EQ(model.applyOutputReport(report), OutputVerdict::Applied);
  EXPECT_EQ(model.channel(2).enableByte, 0x01);
  // GenBlockOffset counts the report ID byte, which inputReport() leaves out, hence the - 1: byte
  // 33 of the output report is byte 32 here.
  EXPECT_EQ(model.inputReport()[GenBlockOffset(2) - 1], 0x01);
}

TEST(GeneratorModel, SetChannelLandsInThatChannelsBlockOnly) {
  GeneratorModel model;
  // 440 000 mHz is 0x0006B6C0, which gives C0 B6 06 00 in the block. Block 1 must keep its
  // power-on bytes.
  model.setChannel(2, channelFor(0xFF, cwTriangle, 440'000));
  EXPECT_EQ(formatHex(model.inputReport()),
            PowerOnBlock + zeros(21) + " FF 02 20 C0 B6 06 00 74 52 00 40" + zeros(21));
}

TEST(GeneratorModel, ChannelForLoadsTheTruncatedTuningWordIntoFreq0) {
  // 2000.0 Hz: tuning word 21 474, FREQ0 register bytes E2 53 01 40.
  const ChannelState state = channelFor(0x00, cwSine, 2'000'000);
  // Each word carries 14 bits of the tuning word below the marker 0x4000. 21 474 is 1 * 16 384 +
  // 5090, so the low word is 0x4000 + 0x13E2 = 0x53E2 and the high word 0x4000 + 1.
  EXPECT_EQ(state.freq0Lsb, 0x53E2);
  EXPECT_EQ(state.freq0Msb, 0x4001);
}

TEST(GeneratorModel, RefusesAChannelNumberOtherThanOneOrTwo) {
  GeneratorModel model;
  EXPECT_THROW(model.channel(0), std::out_of_range);
  EXPECT_THROW(model.setChannel(3, ChannelState{}), std::out_of_range);
}

}  // namespace
