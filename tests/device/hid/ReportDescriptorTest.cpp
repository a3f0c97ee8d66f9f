#include "device/hid/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hid {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

Bytes repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Items, named as in HID 1.11.
const Bytes VendorCollection = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};  // Usage Page, Usage,
                                                                            // Collection (App.)
const Bytes ByteRange = {0x15, 0x00, 0x26, 0xFF, 0x00};                     // Logical 0..255
const Bytes EndCollection = {0xC0};
const Bytes InputData = {0x09, 0x01, 0x81, 0x02};   // Usage, Input (Data, Var, Abs)
const Bytes OutputData = {0x09, 0x01, 0x91, 0x02};  // Usage, Output (Data, Var, Abs)
const Bytes InputPadding = {0x81, 0x03};            // Input (Const)
const Bytes Push = {0xA4};
const Bytes Pop = {0xB4};
Bytes reportSize(std::uint8_t bits) {
  return {0x75, bits};
}
Bytes reportCount(std::uint8_t count) {
  return {0x95, count};
}
Bytes reportId(std::uint8_t id) {
  return {0x85, id};
}

// The generator: 64-byte input and output reports, no report IDs.
const Bytes Generator = concat({VendorCollection, ByteRange, reportSize(8), reportCount(64),
                                InputData, OutputData, EndCollection});

// Reports 1 to 3 of different sizes: input 1 has 8 bytes, input 2 has 32 bytes and 4 padding
// bits (33 bytes), output 2 has 2 bytes, output 3 has 20 one-bit fields (3 bytes).
const Bytes Numbered =
    concat({VendorCollection, ByteRange,      reportId(1),   reportSize(8),   reportCount(8),
            InputData,        reportId(2),    reportSize(8), reportCount(32), InputData,
            reportSize(4),    reportCount(1), InputPadding,  reportId(2),     reportSize(8),
            reportCount(2),   OutputData,     reportId(3),   reportSize(1),   reportCount(20),
            OutputData,       EndCollection});

// Count 4096 of size 8: one 4096-byte field.
const Bytes Field4096Bytes = concat({reportSize(8), {0x96, 0x00, 0x10}, InputData});

struct Case {
  std::string name;
  Bytes descriptor;
  std::optional<ReportLayout> expected;  // nothing: cannot be parsed
};

ReportLayout layout(std::uint16_t input, std::uint16_t output, bool usesReportIds) {
  return ReportLayout{HidCaps{input, output}, usesReportIds};
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"generator 64 in 64 out without report IDs", Generator, layout(65, 65, false)},
      {"several numbered reports of different sizes", Numbered, layout(34, 4, true)},
      {"Pop restores report size, count and ID",
       concat({VendorCollection, reportId(1), reportSize(8), reportCount(4), Push, reportId(2),
               reportSize(16), reportCount(10), InputData, Pop, InputData, OutputData,
               EndCollection}),
       layout(21, 5, true)},
      {"long items are skipped whole",
       concat({VendorCollection,
               reportSize(8),
               reportCount(64),
               {0xFE, 0x02, 0x10, 0xAA, 0xBB},
               InputData,
               {0xFE, 0x00, 0xF0},
               OutputData,
               EndCollection}),
       layout(65, 65, false)},
      {"four-byte item data",
       concat({VendorCollection,
               reportSize(8),
               {0x97, 0x40, 0x00, 0x00, 0x00},
               InputData,
               EndCollection}),
       layout(65, 0, false)},
      {"input only: no output length",
       concat({VendorCollection, reportSize(8), reportCount(8), InputData, EndCollection}),
       layout(9, 0, false)},
      {"feature reports do not count",
       concat({VendorCollection,
               reportSize(8),
               reportCount(200),
               {0x09, 0x01, 0xB1, 0x02},
               reportCount(2),
               OutputData,
               EndCollection}),
       layout(0, 3, false)},
      {"reserved item type is skipped",
       concat({VendorCollection,
               {0x3D, 0x55},
               reportSize(8),
               reportCount(4),
               InputData,
               EndCollection}),
       layout(5, 0, false)},
      {"empty descriptor declares nothing", {}, layout(0, 0, false)},
      {"sixteen Push levels", concat({repeat(Push, 16), reportSize(8), reportCount(1), InputData}),
       layout(2, 0, false)},
      {"report of exactly the longest length", repeat(Field4096Bytes, 4), layout(16385, 0, false)},
      // Cannot be parsed: zeros for the caller.
      {"item cut off before its data", concat({VendorCollection, reportSize(8), {0x95}}),
       std::nullopt},
      {"long item shorter than its declared size", {0xFE, 0x05, 0x10, 0xAA}, std::nullopt},
      {"long item cut off in its header", {0xFE, 0x05}, std::nullopt},
      {"absurd report count", {0x97, 0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt},
      {"absurd report size", {0x77, 0x00, 0x00, 0x01, 0x00}, std::nullopt},
      {"report longer than any transport carries", repeat(Field4096Bytes, 5), std::nullopt},
      {"largest size and count, many times",
       concat({{0x75, 0xFF}, {0x96, 0x00, 0x30}, repeat(InputData, 1000)}), std::nullopt},
      {"Pop without Push", concat({VendorCollection, Pop, EndCollection}), std::nullopt},
      {"Push stack overflow", repeat(Push, 17), std::nullopt},
      {"End Collection without Collection", EndCollection, std::nullopt},
      {"collection left open", concat({VendorCollection, reportSize(8), reportCount(1), InputData}),
       std::nullopt},
      {"report ID 0", concat({VendorCollection, reportId(0), EndCollection}), std::nullopt},
      {"report ID above 255", concat({VendorCollection, {0x86, 0x00, 0x01}, EndCollection}),
       std::nullopt},
  };
  return table;
}

TEST(ReportDescriptorTest, TableOfDescriptors) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A heap copy of exactly the descriptor's size, so AddressSanitizer sees any over-read.
    const Bytes exact(c.descriptor);
    const std::optional<ReportLayout> got = parseReportDescriptor(exact);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->caps.InputReportByteLength, c.expected->caps.InputReportByteLength);
      EXPECT_EQ(got->caps.OutputReportByteLength, c.expected->caps.OutputReportByteLength);
      EXPECT_EQ(got->usesReportIds, c.expected->usesReportIds);
    }
  }
}

// Every proper prefix of a valid descriptor is a truncated one: it declares nothing usable.
TEST(ReportDescriptorTest, EveryTruncationGivesZeros) {
  for (const Bytes* full : {&Generator, &Numbered}) {
    for (std::size_t length = 0; length < full->size(); ++length) {
      SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(full->size()));
      const Bytes prefix(full->begin(), full->begin() + static_cast<std::ptrdiff_t>(length));
      const std::optional<ReportLayout> got = parseReportDescriptor(prefix);
      const HidCaps caps = got ? got->caps : HidCaps{};
      EXPECT_EQ(caps.InputReportByteLength, 0);
      EXPECT_EQ(caps.OutputReportByteLength, 0);
    }
  }
}

// Any byte of the generator's descriptor replaced by any value: never a crash or an over-read,
// and never a length beyond what a report can have.
TEST(ReportDescriptorTest, EverySingleByteCorruptionStaysInBounds) {
  for (std::size_t at = 0; at < Generator.size(); ++at) {
    for (unsigned value = 0; value <= UINT8_MAX; ++value) {
      Bytes corrupt(Generator);
      corrupt[at] = static_cast<std::uint8_t>(value);
      const std::optional<ReportLayout> got = parseReportDescriptor(corrupt);
      if (got) {
        ASSERT_LE(got->caps.InputReportByteLength, MaxReportDataBytes + 1);
        ASSERT_LE(got->caps.OutputReportByteLength, MaxReportDataBytes + 1);
      }
    }
  }
}

}  // namespace
}  // namespace hid
