// The mirror of the two generators as values: whoever mirrors a generator holds its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// DDS control words in the AD9833 register layout. B28 (bit 13) makes a frequency load as two
// 14-bit writes; the rest picks the waveform.
inline constexpr std::uint16_t cwSine = 0x2000;      // B28
inline constexpr std::uint16_t cwTriangle = 0x2002;  // B28 | MODE
inline constexpr std::uint16_t cwSquare = 0x2028;    // B28 | OPBITEN | DIV2

struct TGenState {
  bool Enabled;
  std::uint16_t CtrlWord;
  double FreqHz;
  std::uint32_t dwFreq;
  std::uint32_t TuningWord;
  std::array<std::uint8_t, 4> FreqReg;
  double PhaseDeg;
  std::int32_t PhaseCount;
  std::int32_t PhaseWord;
  double LevelDbu;

  // Field by field, so a test can say "this record did not change" without tripping on padding.
  friend bool operator==(const TGenState&, const TGenState&) = default;
};

inline constexpr std::uint8_t GenCount = 2;

// Indexed by generator number: GenState[1] is "Générateur 1", GenState[2] "Générateur 2".
class TGenStateArray {
 public:
  TGenState& operator[](int gen) { return gens_.at(static_cast<std::size_t>(gen - 1)); }
  const TGenState& operator[](int gen) const { return gens_.at(static_cast<std::size_t>(gen - 1)); }

 private:
  std::array<TGenState, GenCount> gens_{};
};

// Byte 0 is the report ID slot; the generator's reports carry no report ID, so it stays 0.
inline constexpr std::size_t ReportLength = 65;
inline constexpr std::size_t ReportDataLength = ReportLength - 1;
using TReportBuffer = std::array<std::uint8_t, ReportLength>;

// Both generators at their start-up values (on, sine, 1000.0 Hz). The report buffers and the
// detection flag that start with them belong to their owners, which clear them alongside.
TGenStateArray InitGeneratorState();
