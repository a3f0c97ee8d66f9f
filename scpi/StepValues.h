// The parameters of the sweep and list commands as a client writes them: frequencies with their
// suffixes, dwells in seconds (S, MS), whole numbers, and MINimum, MAXimum and DEFault where the
// command has them. Each refuses what its setting cannot take: -222 outside the setting's range
// (NaN and the infinities too), -223 for a list longer than MaxListPoints.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "scpi/ProgramMessage.h"
#include "scpi/ScpiError.h"

namespace scpi {

// A setting's range and default, for MINimum, MAXimum and DEFault.
struct ValueRange {
  double min = 0.0;
  double max = 0.0;
  double def = 0.0;
};

// MINimum, MAXimum or DEFault of range; nothing for any other word.
std::optional<double> rangeLimit(const std::string& word, const ValueRange& range);

// Whether a dwell is within MinDwellSeconds and MaxDwellSeconds, the floor compared in whole
// microseconds, so 1 ms written as 0.001 is not refused for the binary fraction it reads as.
bool dwellFits(double seconds);

// A frequency in hertz (HZ, KHZ, MHZ), or MIN (0), MAX or DEF (defaultHz).
base::Result<double, Error> stepFrequencyValue(const Parameter& parameter, double defaultHz);
// A dwell in seconds (no suffix, S or MS), within MinDwellSeconds and MaxDwellSeconds, or
// MIN, MAX or DEF (defaultSeconds).
base::Result<double, Error> dwellValue(const Parameter& parameter, double defaultSeconds);
// A whole number within range (a number is rounded), without a suffix, or MIN, MAX or DEF.
base::Result<std::size_t, Error> wholeValue(const Parameter& parameter, const ValueRange& range);

// LIST:FREQuency's and LIST:DWELl's values: one to MaxListPoints of them.
base::Result<std::vector<double>, Error> listFrequencies(const std::vector<Parameter>& parameters);
base::Result<std::vector<double>, Error> listDwells(const std::vector<Parameter>& parameters);

}  // namespace scpi
