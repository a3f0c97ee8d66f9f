// The value of a numeric parameter before its own range is checked. A number too large for a
// double ("1e999") reads as an infinity; an infinity or NaN is in no parameter's range, and is
// refused here before any conversion to an integer could make something of it.
#pragma once

#include <string_view>

#include "base/Result.h"
#include "scpi/ProgramMessage.h"
#include "scpi/ScpiError.h"

namespace scpi {

// The number of a numeric parameter; -222 (data out of range) with range as its detail when it
// is NaN or infinite. The parameter must be of Kind::Numeric.
base::Result<double, Error> finiteNumber(const Parameter& parameter, std::string_view range);

}  // namespace scpi
