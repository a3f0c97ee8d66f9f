#include "protocol/GenState.h"

#include <cstddef>
#include <cstdint>

#include "protocol/DdsWords.h"

namespace {

constexpr double StartFreqHz = 1000.0;
// Set as a constant, not computed from StartFreqHz: the two agree, but the mirror's millihertz
// field is defined by its start-up value alone.
constexpr std::uint32_t StartMilliHz = 1'000'000;

}  // namespace

TGenStateArray InitGeneratorState() {
  TGenStateArray GenState;
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    TGenState& state = GenState[gen];
    state.Enabled = true;
    state.CtrlWord = cwSine;
    state.FreqHz = StartFreqHz;
    state.dwFreq = StartMilliHz;
    state.TuningWord = FreqToTuningWord(state.FreqHz);
    StoreFreqRegister(GenState, gen, state.TuningWord);
    state.PhaseDeg = 0.0;
    state.PhaseCount = 0;
    state.PhaseWord = Phase0WritePrefix;  // PHASE0 at phase 0
    state.LevelDbu = 0.0;
  }
  return GenState;
}
