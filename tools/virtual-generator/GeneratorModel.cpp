#include "tools/virtual-generator/GeneratorModel.h"

#include <stdexcept>

#include "protocol/ControlReport.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"

namespace {

// Offsets inside a channel's block.
constexpr std::size_t EnableByteAt = 0;
constexpr std::size_t CtrlWordAt = 1;
constexpr std::size_t MilliHzAt = 3;
constexpr std::size_t Freq0LsbAt = 7;
constexpr std::size_t Freq0MsbAt = 9;

constexpr std::uint8_t NoReportId = 0;
constexpr double PowerOnFreqHz = 1000.0;

// A channel's block in the data bytes: the report's offsets less the report-ID byte.
std::size_t dataBlockOffset(int gen) {
  if (gen < 1 || gen > ChannelCount) {
    throw std::out_of_range("generator number must be 1 or 2");
  }
  return GenBlockOffset(gen) - 1;
}

std::uint32_t loadLittleEndian(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | data[at + static_cast<std::size_t>(i)];
  }
  return value;
}

void storeLittleEndian(ReportData& data, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

ChannelState powerOnChannel() {
  return channelFor(EnableByteRunning, cwSine, FreqToMilliHz(PowerOnFreqHz));
}

ChannelState channelFor(std::uint8_t enableByte, std::uint16_t ctrlWord, std::uint32_t dwFreq) {
  const auto reg = FreqRegBytes(FreqToTuningWordTrunc(static_cast<double>(dwFreq) / MilliHzPerHz));
  return ChannelState{
      .enableByte = enableByte,
      .ctrlWord = ctrlWord,
      .dwFreq = dwFreq,
      .freq0Lsb = static_cast<std::uint16_t>(reg[0] | reg[1] << 8),
      .freq0Msb = static_cast<std::uint16_t>(reg[2] | reg[3] << 8),
  };
}

GeneratorModel::GeneratorModel() {
  channels_.fill(powerOnChannel());
}

OutputVerdict GeneratorModel::applyOutputReport(std::span<const std::uint8_t> report) {
  if (report.size() == ReportDataLength + 1) {
    if (report[0] != NoReportId) {
      return OutputVerdict::NonZeroReportId;
    }
    report = report.subspan(1);
  }
  if (report.size() != ReportDataLength) {
    return OutputVerdict::WrongLength;
  }
  for (int gen = 1; gen <= ChannelCount; ++gen) {
    const std::size_t block = dataBlockOffset(gen);
    setChannel(
        gen,
        ChannelState{
            .enableByte = report[block + EnableByteAt],
            .ctrlWord = static_cast<std::uint16_t>(loadLittleEndian(report, block + CtrlWordAt, 2)),
            .dwFreq = loadLittleEndian(report, block + MilliHzAt, 4),
            .freq0Lsb = static_cast<std::uint16_t>(loadLittleEndian(report, block + Freq0LsbAt, 2)),
            .freq0Msb = static_cast<std::uint16_t>(loadLittleEndian(report, block + Freq0MsbAt, 2)),
        });
  }
  return OutputVerdict::Applied;
}

ReportData GeneratorModel::inputReport() const {
  ReportData data{};
  for (int gen = 1; gen <= ChannelCount; ++gen) {
    const std::size_t block = dataBlockOffset(gen);
    const ChannelState& state = channel(gen);
    data[block + EnableByteAt] = state.enableByte;
    storeLittleEndian(data, block + CtrlWordAt, state.ctrlWord, 2);
    storeLittleEndian(data, block + MilliHzAt, state.dwFreq, 4);
    storeLittleEndian(data, block + Freq0LsbAt, state.freq0Lsb, 2);
    storeLittleEndian(data, block + Freq0MsbAt, state.freq0Msb, 2);
  }
  return data;
}

const ChannelState& GeneratorModel::channel(int gen) const {
  return channels_[dataBlockOffset(gen) / GenBlockStride];
}

void GeneratorModel::setChannel(int gen, const ChannelState& state) {
  channels_[dataBlockOffset(gen) / GenBlockStride] = state;
}

const char* describe(OutputVerdict verdict) {
  switch (verdict) {
    case OutputVerdict::Applied:
      return "applied";
    case OutputVerdict::WrongLength:
      return "wrong-length";
    case OutputVerdict::NonZeroReportId:
      return "non-zero-report-id";
  }
  return "unknown";
}
