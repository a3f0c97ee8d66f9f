#include "scpi/FrequencyValue.h"

#include <string>

#include "protocol/ReportLayout.h"
#include "scpi/NumericValue.h"

namespace scpi {

namespace {

struct UnitScale {
  std::string_view suffix;
  double hertz;
};
// The frequency suffixes of function generators. SCPI reads "MHZ" as megahertz: a millihertz
// suffix would make no sense on a frequency.
constexpr UnitScale FrequencyUnits[] = {{"", 1.0}, {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}};

}  // namespace

base::Result<double, Error> frequencyNumber(const Parameter& parameter) {
  for (const auto& unit : FrequencyUnits) {
    if (parameter.suffix == unit.suffix) {
      const auto number = finiteNumber(parameter, FrequencyRangeText);
      if (!number) {
        return base::fail(number.problem());
      }
      const double hz = *number * unit.hertz;
      if (!FrequencyFitsReport(hz)) {
        return base::fail(Error{ErrorCode::DataOutOfRange, std::string(FrequencyRangeText)});
      }
      return hz;
    }
  }
  return base::fail(Error{ErrorCode::InvalidSuffix, parameter.suffix});
}

}  // namespace scpi
