/*
 * Reads the parameters of sweep and list commands into numbers, or into the SCPI error that says
 * why one was refused. The parsers of single values branch on the parameter's kind: a string is
 * refused, a word is looked up through rangeLimit, and a number goes on to the suffix and range
 * checks. The list parsers run those same parsers over each parameter through listOf. No state is
 * kept between calls.
 */
#include "scpi/StepValues.h"

#include <cmath>
#include <utility>

#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"
#include "scpi/FrequencyValue.h"
#include "scpi/NumericValue.h"
#include "scpi/StepSetup.h"

namespace scpi {

namespace {

using Kind = Parameter::Kind;

// The cast makes this a floating division, so a limit that is no whole number of hertz keeps its
// fraction.
constexpr double MaxFrequencyHz = static_cast<double>(MaxMilliHz) / MilliHzPerHz;

// Returns a bare failure, not a result, so the parsers of doubles, counts and lists can all return
// it.
base::Failure<Error> refuse(ErrorCode code, std::string detail = {}) {
  return base::fail(Error{code, std::move(detail)});
}

// An exact match that minds case: the word must come in capitals, and nothing between the two
// forms counts, so MINI is not MINIMUM.
bool isOneOf(const std::string& word, std::string_view shortForm, std::string_view longForm) {
  return word == shortForm || word == longForm;
}

// MinDwellSeconds to MaxDwellSeconds, as an error's detail says them.
constexpr std::string_view DwellRangeText = "1 ms to 3600 s";

// What a time suffix multiplies a number by to make seconds.
std::optional<double> secondsPer(const std::string& suffix) {
  if (suffix.empty() || suffix == "S") {
    return 1.0;
  }
  // MS is milliseconds here: 20MS becomes 20 * 1e-3 = 0.02 s.
  if (suffix == "MS") {
    return 1e-3;
  }
  return std::nullopt;
}

// Each of a list's parameters through one value's parser, after the list's length is checked
// (before any value is read: a client's huge list costs no more than the bound).
template <typename Parse>
base::Result<std::vector<double>, Error> listOf(const std::vector<Parameter>& parameters,
                                                Parse parse) {
  // Refusing an empty list here means that a successful result holds at least one value.
  if (parameters.empty()) {
    return refuse(ErrorCode::MissingParameter);
  }
  if (parameters.size() > MaxListPoints) {
    std::string detail = "at most ";
    detail += std::to_string(MaxListPoints);
    detail += " points";
    return refuse(ErrorCode::TooMuchData, std::move(detail));
  }
  std::vector<double> values;
  values.reserve(parameters.size());
  for (const Parameter& parameter : parameters) {
    const auto value = parse(parameter);
    // The first bad value ends the list with its own error, and the values read before it are
    // dropped: a caller gets the whole list or none of it.
    if (!value) {
      return base::fail(value.problem());
    }
    values.push_back(*value);
  }
  return values;
}

}  // namespace

bool dwellFits(double seconds) {
  // Rounding gives the floor half a microsecond of slack: 0.0009996 s counts as 1000 microseconds
  // and fits, 0.0009994 s counts as 999 and does not. The ceiling is compared as it stands. NaN
  // fails the first comparison, so it never fits.
  return std::round(seconds * 1e6) >= std::round(MinDwellSeconds * 1e6) &&
         seconds <= MaxDwellSeconds;
}

std::optional<double> rangeLimit(const std::string& word, const ValueRange& range) {
  if (isOneOf(word, "MIN", "MINIMUM")) {
    return range.min;
  }
  if (isOneOf(word, "MAX", "MAXIMUM")) {
    return range.max;
  }
  if (isOneOf(word, "DEF", "DEFAULT")) {
    return range.def;
  }
  return std::nullopt;
}

base::Result<double, Error> stepFrequencyValue(const Parameter& parameter, double defaultHz) {
  switch (parameter.kind) {
    case Kind::String:
      return refuse(ErrorCode::DataTypeError, "a frequency is a number");
    case Kind::Character:
      // A word's value is returned without a further check, so keeping defaultHz within the range
      // is up to the caller.
      if (const auto limit = rangeLimit(parameter.text, {0.0, MaxFrequencyHz, defaultHz})) {
        return *limit;
      }
      return refuse(ErrorCode::IllegalParameterValue, parameter.text);
    case Kind::Numeric:
      break;
  }
  return frequencyNumber(parameter);
}

base::Result<double, Error> dwellValue(const Parameter& parameter, double defaultSeconds) {
  switch (parameter.kind) {
    case Kind::String:
      return refuse(ErrorCode::DataTypeError, "a dwell is a number of seconds");
    case Kind::Character:
      if (const auto limit =
              rangeLimit(parameter.text, {MinDwellSeconds, MaxDwellSeconds, defaultSeconds})) {
        return *limit;
      }
      return refuse(ErrorCode::IllegalParameterValue, parameter.text);
    case Kind::Numeric:
      break;
  }
  // The suffix is settled before the number is read, so a dwell of 5KHZ is reported as a wrong
  // suffix, whatever its number.
  const auto scale = secondsPer(parameter.suffix);
  if (!scale) {
    return refuse(ErrorCode::InvalidSuffix, parameter.suffix);
  }
  const auto number = finiteNumber(parameter, DwellRangeText);
  if (!number) {
    return base::fail(number.problem());
  }
  const double seconds = *number * *scale;
  // Checked after scaling, since the limits are in seconds: 0.5MS is 0.0005 s, or 500 microseconds
  // against a floor of 1000, and is refused.
  if (!dwellFits(seconds)) {
    return refuse(ErrorCode::DataOutOfRange, std::string(DwellRangeText));
  }
  return seconds;
}

base::Result<std::size_t, Error> wholeValue(const Parameter& parameter, const ValueRange& range) {
  // Cast for the error's text, as to_string would write a double 2 as 2.000000. The cast needs
  // bounds that are not negative.
  std::string rangeText = std::to_string(static_cast<std::size_t>(range.min));
  rangeText += " to ";
  rangeText += std::to_string(static_cast<std::size_t>(range.max));
  double value = 0.0;
  switch (parameter.kind) {
    case Kind::String:
      return refuse(ErrorCode::DataTypeError, "a whole number");
    case Kind::Character: {
      const auto limit = rangeLimit(parameter.text, range);
      if (!limit) {
        return refuse(ErrorCode::IllegalParameterValue, parameter.text);
      }
      // Not rounded, but still held to the range check below, so a default outside min and max is
      // refused too.
      value = *limit;
      break;
    }
    case Kind::Numeric: {
      if (!parameter.suffix.empty()) {
        return refuse(ErrorCode::InvalidSuffix, parameter.suffix);
      }
      const auto number = finiteNumber(parameter, rangeText);
      if (!number) {
        return base::fail(number.problem());
      }
      // Rounded as a double and compared before any conversion: 1e9 or 1e300 is refused, never
      // wrapped round.
      value = std::round(*number);
      break;
    }
  }
  // Compared after rounding: with a range from 2, 1.6 becomes 2 and passes, while 1.4 becomes 1
  // and is refused. The cast below relies on this check, because converting a double that does not
  // fit the integer type is undefined.
  if (value < range.min || value > range.max) {
    return refuse(ErrorCode::DataOutOfRange, rangeText);
  }
  return static_cast<std::size_t>(value);
}

base::Result<std::vector<double>, Error> listFrequencies(const std::vector<Parameter>& parameters) {
  return listOf(parameters, [](const Parameter& parameter) {
    if (parameter.kind == Kind::Character) {
      // A list's frequencies are numbers: its points have no default.
      return base::Result<double, Error>(
          refuse(ErrorCode::DataTypeError, "a list's frequencies are numbers"));
    }
    // The default of 0.0 is never used: only a word could ask for it, and words were refused
    // above.
    return stepFrequencyValue(parameter, 0.0);
  });
}

base::Result<std::vector<double>, Error> listDwells(const std::vector<Parameter>& parameters) {
  return listOf(parameters, [](const Parameter& parameter) {
    // DEF is the dwell a fresh ListSetup holds, 0.01 s, read from there so that the two stay
    // equal. front() needs that initial list to have an element. Whether the number of dwells
    // suits the number of frequencies is not checked here.
    return dwellValue(parameter, ListSetup{}.dwellSeconds.front());
  });
}

}  // namespace scpi
