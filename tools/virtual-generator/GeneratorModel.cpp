#include "tools/virtual-generator/GeneratorModel.h"

#include <stdexcept>

#include "protocol/ControlReport.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

namespace {

constexpr std::uint8_t NoReportId = 0;
constexpr double PowerOnFreqHz = 1000.0;

std::size_t channelIndex(int gen) {
  if (gen < 1 || gen > ChannelCount) {
    throw std::out_of_range("generator number must be 1 or 2");
  }
  return static_cast<std::size_t>(gen - 1);
}

}  // namespace

ChannelState powerOnChannel() {
  return channelFor(EnableByteRunning, cwSine, FreqToMilliHz(PowerOnFreqHz));
}

ChannelState channelFor(std::uint8_t enableByte, std::uint16_t ctrlWord, std::uint32_t dwFreq) {
  ChannelState state{.enableByte = enableByte, .ctrlWord = ctrlWord, .dwFreq = dwFreq};
  SetFreq0Words(state, FreqToTuningWordTrunc(MilliHzToHz(dwFreq)));
  return state;
}

GeneratorModel::GeneratorModel() {
  channels_.fill(powerOnChannel());
}

OutputVerdict GeneratorModel::applyOutputReport(std::span<const std::uint8_t> report) {
  if (report.size() == ReportLength) {
    if (report[0] != NoReportId) {
      return OutputVerdict::NonZeroReportId;
    }
    report = report.subspan(ReportIdBytes);
  }
  if (report.size() != ReportDataLength) {
    return OutputVerdict::WrongLength;
  }
  const std::span<const std::uint8_t, ReportDataLength> data(report);
  for (int gen = 1; gen <= ChannelCount; ++gen) {
    setChannel(gen, ReadGenBlock(GenBlockOfData(data, gen)));
  }
  return OutputVerdict::Applied;
}

ReportData GeneratorModel::inputReport() const {
  ReportData data{};
  for (int gen = 1; gen <= ChannelCount; ++gen) {
    WriteGenBlock(GenBlockOfData(data, gen), channel(gen));
  }
  return data;
}

const ChannelState& GeneratorModel::channel(int gen) const {
  return channels_[channelIndex(gen)];
}

void GeneratorModel::setChannel(int gen, const ChannelState& state) {
  channels_[channelIndex(gen)] = state;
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
