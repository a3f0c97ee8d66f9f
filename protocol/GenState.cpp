#include "protocol/GenState.h"

#include <cstddef>
#include <cstdint>

#include "protocol/DdsWords.h"

TGenStateArray GenState;
TReportBuffer HidInReport{};
TReportBuffer HidOutReport{};
bool bHidDetected = false;

namespace {

constexpr std::uint8_t ReportIdNone = 0;
constexpr double StartFreqHz = 1000.0;
// Set as a constant, not computed from StartFreqHz: the two agree, but the mirror's millihertz
// field is defined by its start-up value alone.
constexpr std::uint32_t StartMilliHz = 1'000'000;

}  // namespace

void InitGeneratorState() {
  bHidDetected = false;

  // The generator's reports carry no report ID, so byte 0 of both buffers is 0 for the whole run.
  HidInReport[0] = ReportIdNone;
  HidOutReport[0] = ReportIdNone;
  for (std::size_t i = 0; i < ReportDataLength; ++i) {
    HidInReport[1 + i] = 0;
    HidOutReport[1 + i] = 0;
  }

  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    TGenState& state = GenState[gen];
    state.Enabled = true;
    state.CtrlWord = cwSine;
    state.FreqHz = StartFreqHz;
    state.dwFreq = StartMilliHz;
    state.TuningWord = FreqToTuningWord(state.FreqHz);
    StoreFreqRegister(gen, state.TuningWord);
    state.PhaseDeg = 0.0;
    state.PhaseCount = 0;
    state.PhaseWord = Phase0WritePrefix;  // PHASE0 at phase 0
    state.LevelDbu = 0.0;
  }
}
