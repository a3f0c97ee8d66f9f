// The layout of the control report: where each generator's block sits and how its fields are
// stored. Pure functions over byte spans, so the window's report buffers, the command-line tool,
// the virtual generator and the benchmarks all read and write the same bytes the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/GenState.h"

inline constexpr std::size_t GenBlockStride = 32;
// The report-ID byte comes first; the generator blocks follow it in the data bytes.
inline constexpr std::size_t ReportIdBytes = 1;
// Offset of generator gen's block in a report: 1 or 33.
constexpr std::size_t GenBlockOffset(int gen) {
  return ReportIdBytes + GenBlockStride * static_cast<std::size_t>(gen - 1);
}
// The enable byte, the one field whose meaning differs between the two directions. Every program
// asks these three functions what it means.
inline constexpr std::uint8_t EnableByteRunning = 0x00;
inline constexpr std::uint8_t EnableByteStopped = 0xFF;
// Output: what a generator's "on" box sends.
constexpr std::uint8_t EnableByteFor(bool running) {
  return running ? EnableByteRunning : EnableByteStopped;
}
// Input, as the mirror records it: any non-zero byte is Enabled. Nothing reads the flag; it is
// kept as the mirror has always decoded it.
constexpr bool MirrorsEnabled(std::uint8_t enableByte) {
  return enableByte != 0;
}
// Input, as a program that shows or sends back the state reads it: the generator reports the
// byte it was sent, so running is the output's running value, and a settings change built from a
// report sends the byte back as it came.
constexpr bool ReportsRunning(std::uint8_t enableByte) {
  return enableByte == EnableByteRunning;
}
// The largest millihertz value the report's unsigned 32-bit field can carry.
inline constexpr std::uint32_t MaxMilliHz = 0xFFFFFFFFu;

// Field offsets inside a generator block; multi-byte fields are little-endian.
inline constexpr std::size_t EnableByteAt = 0;
inline constexpr std::size_t CtrlWordAt = 1;
inline constexpr std::size_t CtrlWordBytes = 2;
inline constexpr std::size_t MilliHzAt = 3;
inline constexpr std::size_t MilliHzBytes = 4;
inline constexpr std::size_t Freq0LsbAt = 7;
inline constexpr std::size_t Freq0MsbAt = 9;
inline constexpr std::size_t Freq0WordBytes = 2;
inline constexpr std::size_t GenBlockLength = 11;

using GenBlockBytes = std::span<std::uint8_t, GenBlockLength>;
using ConstGenBlockBytes = std::span<const std::uint8_t, GenBlockLength>;

// One generator block field by field, as the bytes carry it in either direction.
struct GenBlockFields {
  std::uint8_t enableByte = 0;
  std::uint16_t ctrlWord = 0;
  std::uint32_t dwFreq = 0;  // millihertz
  std::uint16_t freq0Lsb = 0;
  std::uint16_t freq0Msb = 0;

  bool operator==(const GenBlockFields&) const = default;
};

// value's low bytes.size() bytes, least significant first (at most 4).
void StoreLittleEndian(std::span<std::uint8_t> bytes, std::uint32_t value);
std::uint32_t LoadLittleEndian(std::span<const std::uint8_t> bytes);

// Generator gen's block inside a whole report (report-ID byte first) or inside the data bytes
// alone (as a device sees them once the report-ID byte is stripped). A generator number other
// than 1 or 2 raises std::out_of_range.
GenBlockBytes GenBlockOfReport(std::span<std::uint8_t, ReportLength> report, int gen);
ConstGenBlockBytes GenBlockOfReport(std::span<const std::uint8_t, ReportLength> report, int gen);
GenBlockBytes GenBlockOfData(std::span<std::uint8_t, ReportDataLength> data, int gen);
ConstGenBlockBytes GenBlockOfData(std::span<const std::uint8_t, ReportDataLength> data, int gen);
// The same for the buffers themselves, where both span forms above would fit equally well.
using TReportData = std::array<std::uint8_t, ReportDataLength>;
inline GenBlockBytes GenBlockOfReport(TReportBuffer& report, int gen) {
  return GenBlockOfReport(std::span<std::uint8_t, ReportLength>(report), gen);
}
inline ConstGenBlockBytes GenBlockOfReport(const TReportBuffer& report, int gen) {
  return GenBlockOfReport(std::span<const std::uint8_t, ReportLength>(report), gen);
}
inline GenBlockBytes GenBlockOfData(TReportData& data, int gen) {
  return GenBlockOfData(std::span<std::uint8_t, ReportDataLength>(data), gen);
}
inline ConstGenBlockBytes GenBlockOfData(const TReportData& data, int gen) {
  return GenBlockOfData(std::span<const std::uint8_t, ReportDataLength>(data), gen);
}

// True when freqHz reaches the report as itself: its rounded millihertz value lies in
// 0 .. 4 294 967 295 (a value that rounds to 0 mHz, such as -0.0004 Hz, counts as 0). NaN and
// the infinities do not fit.
bool FrequencyFitsReport(double freqHz);

// The block for a generator's settings: the enable byte of the on/off flag, the control word,
// FreqToMilliHz of the frequency and the FREQ0 words of its truncated tuning word. Raises
// FrequencyRangeError for a frequency that does not fit the report: the caller checks a user's
// value first (EncodeGenBlock does).
GenBlockFields GenBlockFor(bool enabled, std::uint16_t ctrlWord, double freqHz);
// The FREQ0 LSB and MSB words of a tuning word, as FreqRegBytes lays them out.
void SetFreq0Words(GenBlockFields& fields, std::uint32_t tuningWord);

void WriteGenBlock(GenBlockBytes block, const GenBlockFields& fields);
GenBlockFields ReadGenBlock(ConstGenBlockBytes block);

// The frequency a millihertz field stands for: the double nearest to dwFreq / 1000.
double MilliHzToHz(std::uint32_t dwFreq);
