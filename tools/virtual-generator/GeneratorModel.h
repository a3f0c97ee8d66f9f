// The virtual generator's two DDS channels and how its reports carry them: an output report sets
// the channels, an input report of the same layout tells their state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

// One channel as the report carries it; the fields sit at the same offsets in both directions.
using ChannelState = GenBlockFields;

// The generator's reports carry no report ID: ReportDataLength (64) data bytes each way.
using ReportData = std::array<std::uint8_t, ReportDataLength>;
inline constexpr int ChannelCount = 2;

enum class OutputVerdict {
  Applied,
  WrongLength,      // neither the 64 data bytes nor a report-ID byte and the 64 data bytes
  NonZeroReportId,  // 65 bytes whose first byte, the report-ID slot, is not 0
};

// The channel the generator runs after power-on: on, sine, 1000.0 Hz.
ChannelState powerOnChannel();
// A channel with the FREQ0 words a real generator would load for dwFreq millihertz.
ChannelState channelFor(std::uint8_t enableByte, std::uint16_t ctrlWord, std::uint32_t dwFreq);

class GeneratorModel {
 public:
  GeneratorModel();

  // Applies an output report as the kernel hands it over. Depending on the HID transport the
  // report-ID byte (0) is still in front of the data or has been stripped, so both forms are
  // taken. Anything else leaves the channels unchanged.
  OutputVerdict applyOutputReport(std::span<const std::uint8_t> report);
  // The input report that tells the channels' state: the output report's layout without its
  // report-ID byte; the reserved bytes are 0.
  ReportData inputReport() const;

  // gen is 1 or 2, as on the panel.
  const ChannelState& channel(int gen) const;
  void setChannel(int gen, const ChannelState& state);

 private:
  std::array<ChannelState, ChannelCount> channels_;
};

const char* describe(OutputVerdict verdict);
