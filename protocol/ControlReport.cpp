#include "protocol/ControlReport.h"

#include <cstdint>

#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

std::uint32_t EncodeGenBlock(std::uint8_t gen, bool enabled, std::uint16_t ctrlWord,
                             double freqHz) {
  // The block is found and every field computed before the first byte is written, so a refused
  // generator number or frequency leaves the last report built whole.
  const GenBlockBytes block = GenBlockOfReport(HidOutReport, gen);
  const GenBlockFields fields = GenBlockFor(enabled, ctrlWord, freqHz);
  WriteGenBlock(block, fields);
  return fields.dwFreq;
}

void DecodeInReport() {
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(HidInReport, gen));
    TGenState& state = GenState[gen];
    // Only the output direction defines the enable byte's values; any non-zero byte reads as on.
    state.Enabled = fields.enableByte != 0;
    state.CtrlWord = fields.ctrlWord;
    state.dwFreq = fields.dwFreq;
    state.FreqHz = MilliHzToHz(fields.dwFreq);
  }
}
