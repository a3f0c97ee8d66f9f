// A frequency a client writes as a number: hertz, or with a frequency suffix. SCPI's FREQuency
// and the scopes' dialect (BSWV FRQ) read it alike, so both take the same suffixes and refuse the
// same values.
#pragma once

#include <string_view>

#include "base/Result.h"
#include "scpi/ProgramMessage.h"
#include "scpi/ScpiError.h"

namespace scpi {

// What the report carries, as an error's detail says it.
inline constexpr std::string_view FrequencyRangeText = "0 to 4294967.295 Hz";

// The frequency in hertz of a numeric parameter, without a suffix or with HZ, KHZ or MHZ
// (megahertz, as on every function generator). -131 for another suffix; -222 for a number the
// report cannot carry (FrequencyFitsReport), NaN and the infinities included. The parameter
// must be of Kind::Numeric.
base::Result<double, Error> frequencyNumber(const Parameter& parameter);

}  // namespace scpi
