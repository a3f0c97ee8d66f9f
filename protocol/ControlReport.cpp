#include "protocol/ControlReport.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "protocol/DdsWords.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"

namespace {

// Field offsets and sizes inside a generator block.
constexpr std::size_t EnableByteAt = 0;
constexpr std::size_t CtrlWordAt = 1;
constexpr int CtrlWordBytes = 2;
constexpr std::size_t MilliHzAt = 3;
constexpr int MilliHzBytes = 4;
constexpr std::size_t FreqRegAt = 7;

std::size_t blockOffsetOf(std::uint8_t gen) {
  if (gen < 1 || gen > GenCount) {
    throw std::out_of_range("generator number must be 1 or 2");
  }
  return GenBlockOffset(gen);
}

// Multi-byte fields of the report are little-endian.
void storeLittleEndian(TReportBuffer& report, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    report[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t loadLittleEndian(const TReportBuffer& report, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | report[at + static_cast<std::size_t>(i)];
  }
  return value;
}

// The millihertz field is unsigned 32-bit and FreqToMilliHz keeps only the low 32 bits, so a
// frequency outside the field's range would reach the generator as some unrelated frequency.
// It is refused before the block is touched, so the previous report stays whole.
void requireFrequencyFitsReport(double freqHz) {
  const auto milliHz = FreqToMilliHzUnwrapped(freqHz);
  if (!milliHz || *milliHz < 0 || *milliHz > std::int64_t{MaxMilliHz}) {
    throw FrequencyRangeError();
  }
}

}  // namespace

std::uint32_t EncodeGenBlock(std::uint8_t gen, bool enabled, std::uint16_t ctrlWord,
                             double freqHz) {
  const std::size_t block = blockOffsetOf(gen);
  requireFrequencyFitsReport(freqHz);

  HidOutReport[block + EnableByteAt] = enabled ? EnableByteRunning : EnableByteStopped;
  storeLittleEndian(HidOutReport, block + CtrlWordAt, ctrlWord, CtrlWordBytes);
  const std::uint32_t dwFreq = FreqToMilliHz(freqHz);
  storeLittleEndian(HidOutReport, block + MilliHzAt, dwFreq, MilliHzBytes);
  const auto freqReg = FreqRegBytes(FreqToTuningWordTrunc(freqHz));
  for (std::size_t i = 0; i < freqReg.size(); ++i) {
    HidOutReport[block + FreqRegAt + i] = freqReg[i];
  }
  return dwFreq;
}

void DecodeInReport() {
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    const std::size_t block = GenBlockOffset(gen);
    TGenState& state = GenState[gen];
    // Only the output direction defines the enable byte's values; any non-zero byte reads as on.
    state.Enabled = HidInReport[block + EnableByteAt] != 0;
    state.CtrlWord = static_cast<std::uint16_t>(
        loadLittleEndian(HidInReport, block + CtrlWordAt, CtrlWordBytes));
    state.dwFreq = loadLittleEndian(HidInReport, block + MilliHzAt, MilliHzBytes);
    // One correctly rounded double division gives the double nearest to dwFreq / 1000, the same
    // as dividing in extended precision and then rounding to double: n / 1000 is either exact in
    // a double (125 divides n) or lies at least 1/2000 of a double ulp from every midpoint between
    // two doubles (n - 1000 * midpoint is a non-zero multiple of half an ulp, since n < 2^32),
    // while the extended rounding moves it by at most 1/4096 ulp. It can never reach a midpoint.
    state.FreqHz = static_cast<double>(state.dwFreq) / MilliHzPerHz;
  }
}
