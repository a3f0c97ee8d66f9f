#include "protocol/ControlReport.h"

#include <cstdint>

#include "protocol/ReportLayout.h"

base::Result<std::uint32_t, ReportProblem> EncodeGenBlock(TReportBuffer& HidOutReport,
                                                          std::uint8_t gen, bool enabled,
                                                          std::uint16_t ctrlWord, double freqHz) {
  // The block is found and every field computed before the first byte is written, so a refused
  // generator number or frequency leaves the last report built whole.
  const GenBlockBytes block = GenBlockOfReport(HidOutReport, gen);
  if (!FrequencyFitsReport(freqHz)) {
    return base::fail(ReportProblem::FrequencyOutOfRange);
  }
  const GenBlockFields fields = GenBlockFor(enabled, ctrlWord, freqHz);
  WriteGenBlock(block, fields);
  return fields.dwFreq;
}

TGenStateArray DecodeInReport(const TReportBuffer& HidInReport, TGenStateArray GenState) {
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(HidInReport, gen));
    TGenState& state = GenState[gen];
    state.Enabled = MirrorsEnabled(fields.enableByte);
    state.CtrlWord = fields.ctrlWord;
    state.dwFreq = fields.dwFreq;
    state.FreqHz = MilliHzToHz(fields.dwFreq);
  }
  return GenState;
}
