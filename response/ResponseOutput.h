// How response prints its steps: a table for people, JSON lines for scripts, CSV for spreadsheets.
// The same keys everywhere, with the unit in the name; what was not measured is null, "-" in the
// table and empty in CSV, never an infinity.
//
// With the distortion (ResponseColumns::WithDistortion) each step also gives, after the columns
// above: THD in % and dB and THD+N in dB (measure/Distortion.h: the method, the band and the
// limits), how many of the harmonics below the Nyquist frequency stood above the noise, the noise
// floor, and each harmonic's level in dBc (the device's own, apart from the generator's where a
// reference gives them apart; a harmonic below the noise is null in JSON and empty in CSV). JSON
// lists the harmonics below the Nyquist frequency ("harmonics", with "generator_harmonics" beside
// them with a reference); CSV has a column per order, 2 to 9, empty above the Nyquist frequency.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"
#include "response/ImpedanceOutput.h"

// The levels, gain, phase and measured frequency always; what else, in this order after them.
struct ResponseColumns {
  bool distortion = false;  // the step's distortion
  // How far the step's captures stood apart (gain_spread_db, phase_spread_deg), where each step
  // combines several.
  bool spread = false;
  // Each step's group delay against the step before (group_delay_ms).
  bool groupDelay = false;
  // Each step's impedance through the series resistor (ImpedanceOutput.h), last.
  bool impedance = false;

  static const ResponseColumns GainAndPhase;
  static const ResponseColumns WithDistortion;
  friend bool operator==(const ResponseColumns&, const ResponseColumns&) = default;
};
inline constexpr ResponseColumns ResponseColumns::GainAndPhase{};
inline constexpr ResponseColumns ResponseColumns::WithDistortion{true};

std::string responseTableHeader(ResponseColumns columns = ResponseColumns::GainAndPhase);
std::string responseTableRow(const ResponsePoint& point,
                             ResponseColumns columns = ResponseColumns::GainAndPhase);
std::string responseJsonLine(const ResponsePoint& point, std::size_t steps,
                             ResponseColumns columns = ResponseColumns::GainAndPhase);
// The CSV's column row, name by name.
std::vector<std::string> responseCsvKeys(ResponseColumns columns = ResponseColumns::GainAndPhase);
std::string responseCsv(const std::vector<ResponsePoint>& points,
                        ResponseColumns columns = ResponseColumns::GainAndPhase);
