/*
 * Turns away NaN and both infinities with -222, using the caller's wording, before range checks
 * begin.
 */
#include "scpi/NumericValue.h"

#include <cmath>
#include <string>

namespace scpi {

base::Result<double, Error> finiteNumber(const Parameter& parameter, std::string_view range) {
  if (!std::isfinite(parameter.number)) {
    return base::fail(Error{ErrorCode::DataOutOfRange, std::string(range)});
  }
  return parameter.number;
}

}  // namespace scpi
