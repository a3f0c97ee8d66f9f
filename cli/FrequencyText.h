// Frequencies as a user types them on the command line.
#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"

// A frequency the report can carry, or the reason it is refused, for the user.
using ParsedFrequency = base::Result<double, std::string>;

// Reads "1000", "1000.5", "1e3" or "1.5k" (k: kilohertz) the same in every locale: the decimal
// separator is always '.'. Refuses NaN, infinities, anything after the number but one 'k', and a
// value outside the report's range (0 .. 4 294 967.295 Hz), by the rule the panel applies.
ParsedFrequency parseFrequency(std::string_view text);
