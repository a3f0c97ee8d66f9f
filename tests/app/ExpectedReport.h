// The control report a generator should receive for given settings, assembled field by field
// from the DDS conversions, so the bytes the window writes are checked against an assembly of
// the layout of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/DdsWords.h"
#include "protocol/GenState.h"

struct GenSettings {
  bool enabled = true;
  std::uint16_t ctrlWord = cwSine;
  double freqHz = 1000.0;
};

// Each generator's block: the enable byte, the control word, dwFreq, the two FREQ0 words.
inline constexpr std::size_t Gen1BlockStart = 1;
inline constexpr std::size_t Gen2BlockStart = 33;
inline constexpr std::uint8_t RunningByte = 0x00;
inline constexpr std::uint8_t StoppedByte = 0xFF;

inline void putGenBlock(std::vector<std::uint8_t>& report, std::size_t start,
                        const GenSettings& gen) {
  report[start] = gen.enabled ? RunningByte : StoppedByte;
  report[start + 1] = static_cast<std::uint8_t>(gen.ctrlWord & 0xFF);
  report[start + 2] = static_cast<std::uint8_t>(gen.ctrlWord >> 8);
  const std::uint32_t milliHz = FreqToMilliHz(gen.freqHz);
  for (std::size_t i = 0; i < 4; ++i) {
    report[start + 3 + i] = static_cast<std::uint8_t>(milliHz >> (8 * i));
  }
  const auto registerBytes = FreqRegBytes(FreqToTuningWordTrunc(gen.freqHz));
  for (std::size_t i = 0; i < registerBytes.size(); ++i) {
    report[start + 7 + i] = registerBytes[i];
  }
}

// The whole 65-byte report: report-ID byte 0, both blocks, every reserved byte 0.
inline std::vector<std::uint8_t> expectedReport(const GenSettings& gen1, const GenSettings& gen2) {
  std::vector<std::uint8_t> report(ReportLength, 0);
  putGenBlock(report, Gen1BlockStart, gen1);
  putGenBlock(report, Gen2BlockStart, gen2);
  return report;
}

// Reports as hex text, one string per report, so a mismatch shows which byte differs.
inline std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += (text.empty() ? "" : " ") + std::string(digits);
  }
  return text;
}

inline std::vector<std::string> hexReports(const std::vector<std::vector<std::uint8_t>>& reports) {
  std::vector<std::string> texts;
  for (const auto& report : reports) {
    texts.push_back(hexBytes(report));
  }
  return texts;
}
