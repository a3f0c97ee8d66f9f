// Lets GoogleTest print a generator record field by field when two of them differ.
#pragma once

#include <ostream>

#include "protocol/GenState.h"

inline void PrintTo(const TGenState& state, std::ostream* out) {
  *out << "{Enabled " << state.Enabled << ", CtrlWord 0x" << std::hex << state.CtrlWord << std::dec
       << ", FreqHz " << state.FreqHz << ", dwFreq " << state.dwFreq << ", TuningWord "
       << state.TuningWord << ", FreqReg" << std::hex;
  for (const auto byte : state.FreqReg) {
    *out << ' ' << static_cast<int>(byte);
  }
  *out << std::dec << ", PhaseDeg " << state.PhaseDeg << ", PhaseCount " << state.PhaseCount
       << ", PhaseWord 0x" << std::hex << state.PhaseWord << std::dec << ", LevelDbu "
       << state.LevelDbu << '}';
}
