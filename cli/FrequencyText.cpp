#include "cli/FrequencyText.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "protocol/ReportLayout.h"

namespace {

constexpr char KiloSuffix = 'k';
// Appended to the digits rather than multiplied after parsing, so "0.1k" is the double nearest
// to 100, rounded once.
constexpr std::string_view KiloExponent = "e3";

}  // namespace

ParsedFrequency parseFrequency(std::string_view text) {
  // Built by appending: GCC 12 warns (-Wrestrict, falsely) on a literal + string + literal chain.
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  std::string digits(text);
  if (!digits.empty() && digits.back() == KiloSuffix) {
    digits.pop_back();
    if (digits.find_first_of("eE") != std::string::npos) {
      return base::fail("invalid frequency " + quoted + " (an exponent and 'k' together)");
    }
    digits += KiloExponent;
  }
  // from_chars ignores the locale and takes neither a leading '+' nor spaces nor hex digits.
  double value = 0.0;
  const char* first = digits.data();
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (digits.empty() || error == std::errc::invalid_argument || end != last) {
    return base::fail("invalid frequency " + quoted +
                      " (expected a number of hertz such as 1000.5, 1e3 or 1k)");
  }
  if (error == std::errc() && !std::isfinite(value)) {
    return base::fail("invalid frequency " + quoted + " (not a finite number)");
  }
  if (error == std::errc::result_out_of_range || !FrequencyFitsReport(value)) {
    return base::fail("frequency " + quoted + " out of range (0 to 4294967.295 Hz)");
  }
  return value;
}
