// The 65-byte control report: encoding of a generator's block and decoding of an input report.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t GenBlockStride = 32;
// Offset of generator gen's block in a report: 1 or 33.
constexpr std::size_t GenBlockOffset(int gen) {
  return 1 + GenBlockStride * static_cast<std::size_t>(gen - 1);
}
inline constexpr std::uint8_t EnableByteRunning = 0x00;
inline constexpr std::uint8_t EnableByteStopped = 0xFF;
// The largest millihertz value the report's unsigned 32-bit field can carry.
inline constexpr std::uint32_t MaxMilliHz = 0xFFFFFFFFu;

// Writes generator gen's block of HidOutReport and returns the dwFreq it wrote. A frequency
// whose rounded millihertz value is outside 0 .. 4 294 967 295 (or NaN/infinite) raises
// FrequencyRangeError before any byte is written, so the last report built stays whole; a value
// that rounds to 0 mHz, such as -0.0004 Hz, is carried as 0. A generator number other than 1 or 2
// raises std::out_of_range, also before any byte is written.
std::uint32_t EncodeGenBlock(std::uint8_t gen, bool enabled, std::uint16_t ctrlWord, double freqHz);
// Decodes HidInReport into Enabled, CtrlWord, dwFreq and FreqHz of GenState[1] and GenState[2].
void DecodeInReport();
