#include "protocol/ReportLayout.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "protocol/DdsWords.h"
#include "protocol/Errors.h"

namespace {

constexpr int BitsPerByte = 8;

std::size_t dataBlockOffset(int gen) {
  if (gen < 1 || gen > GenCount) {
    throw std::out_of_range("generator number must be 1 or 2");
  }
  return GenBlockOffset(gen) - ReportIdBytes;
}

}  // namespace

void StoreLittleEndian(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (BitsPerByte * i));
  }
}

std::uint32_t LoadLittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = (value << BitsPerByte) | bytes[i];
  }
  return value;
}

GenBlockBytes GenBlockOfReport(std::span<std::uint8_t, ReportLength> report, int gen) {
  return GenBlockOfData(report.subspan<ReportIdBytes, ReportDataLength>(), gen);
}

ConstGenBlockBytes GenBlockOfReport(std::span<const std::uint8_t, ReportLength> report, int gen) {
  return GenBlockOfData(report.subspan<ReportIdBytes, ReportDataLength>(), gen);
}

GenBlockBytes GenBlockOfData(std::span<std::uint8_t, ReportDataLength> data, int gen) {
  return GenBlockBytes(data.subspan(dataBlockOffset(gen), GenBlockLength));
}

ConstGenBlockBytes GenBlockOfData(std::span<const std::uint8_t, ReportDataLength> data, int gen) {
  return ConstGenBlockBytes(data.subspan(dataBlockOffset(gen), GenBlockLength));
}

bool FrequencyFitsReport(double freqHz) {
  // FreqToMilliHz keeps only the low 32 bits, so a frequency outside the field's range would
  // reach the generator as some unrelated frequency.
  const auto milliHz = FreqToMilliHzUnwrapped(freqHz);
  return milliHz && *milliHz >= 0 && *milliHz <= std::int64_t{MaxMilliHz};
}

void SetFreq0Words(GenBlockFields& fields, std::uint32_t tuningWord) {
  const auto reg = FreqRegBytes(tuningWord);
  fields.freq0Lsb = static_cast<std::uint16_t>(LoadLittleEndian(std::span(reg).first<2>()));
  fields.freq0Msb = static_cast<std::uint16_t>(LoadLittleEndian(std::span(reg).last<2>()));
}

GenBlockFields GenBlockFor(bool enabled, std::uint16_t ctrlWord, double freqHz) {
  if (!FrequencyFitsReport(freqHz)) {
    throw FrequencyRangeError();
  }
  GenBlockFields fields;
  fields.enableByte = EnableByteFor(enabled);
  fields.ctrlWord = ctrlWord;
  fields.dwFreq = FreqToMilliHz(freqHz);
  SetFreq0Words(fields, FreqToTuningWordTrunc(freqHz));
  return fields;
}

void WriteGenBlock(GenBlockBytes block, const GenBlockFields& fields) {
  block[EnableByteAt] = fields.enableByte;
  StoreLittleEndian(block.subspan(CtrlWordAt, CtrlWordBytes), fields.ctrlWord);
  StoreLittleEndian(block.subspan(MilliHzAt, MilliHzBytes), fields.dwFreq);
  StoreLittleEndian(block.subspan(Freq0LsbAt, Freq0WordBytes), fields.freq0Lsb);
  StoreLittleEndian(block.subspan(Freq0MsbAt, Freq0WordBytes), fields.freq0Msb);
}

GenBlockFields ReadGenBlock(ConstGenBlockBytes block) {
  return GenBlockFields{
      .enableByte = block[EnableByteAt],
      .ctrlWord =
          static_cast<std::uint16_t>(LoadLittleEndian(block.subspan(CtrlWordAt, CtrlWordBytes))),
      .dwFreq = LoadLittleEndian(block.subspan(MilliHzAt, MilliHzBytes)),
      .freq0Lsb =
          static_cast<std::uint16_t>(LoadLittleEndian(block.subspan(Freq0LsbAt, Freq0WordBytes))),
      .freq0Msb =
          static_cast<std::uint16_t>(LoadLittleEndian(block.subspan(Freq0MsbAt, Freq0WordBytes))),
  };
}

double MilliHzToHz(std::uint32_t dwFreq) {
  // One correctly rounded double division gives the double nearest to dwFreq / 1000, the same
  // as dividing in extended precision and then rounding to double: n / 1000 is either exact in
  // a double (125 divides n) or lies at least 1/2000 of a double ulp from every midpoint between
  // two doubles (n - 1000 * midpoint is a non-zero multiple of half an ulp, since n < 2^32),
  // while the extended rounding moves it by at most 1/4096 ulp. It can never reach a midpoint.
  return static_cast<double>(dwFreq) / MilliHzPerHz;
}
