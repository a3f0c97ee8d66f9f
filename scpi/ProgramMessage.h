// One line a client sends, taken apart as SCPI reads it: program message units separated by ';',
// each a header (a common command "*IDN?" or a path of mnemonics "SOUR1:FREQ") and its
// parameters. Only the form is checked here; what the header and the parameters mean is the
// command tree's and the executor's business.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "scpi/ScpiError.h"

namespace scpi {

// A mnemonic as sent, upper-cased, with its numeric suffix split off ("SOUR2" -> "SOUR", 2).
struct Mnemonic {
  std::string name;
  std::optional<unsigned> suffix;
  bool operator==(const Mnemonic&) const = default;
};

struct Parameter {
  enum class Kind {
    Numeric,    // decimal numeric data, maybe with a unit suffix: 440, 1.5e3, 2.5 KHZ
    Character,  // a mnemonic such as ON, SIN, MAX (upper-cased)
    String,     // "text" or 'text', quotes removed
  };
  Kind kind = Kind::Numeric;
  double number = 0.0;  // Numeric
  std::string suffix;   // Numeric: the unit suffix, upper-cased, empty when none
  std::string text;     // Character and String
  bool operator==(const Parameter&) const = default;
};

struct ProgramUnit {
  bool common = false;    // "*IDN?": nodes holds the one name after '*'
  bool absolute = false;  // a leading ':' starts from the root, not from the previous unit's path
  std::vector<Mnemonic> nodes;
  bool query = false;
  std::vector<Parameter> parameters;
  bool operator==(const ProgramUnit&) const = default;
};

// The units of a line, split at each ';' that is not inside a quoted string. A ';' at the very
// end leaves no empty unit behind it.
std::vector<std::string_view> splitUnits(std::string_view line);

// One unit; a malformed unit gives the error that describes it.
base::Result<ProgramUnit, Error> parseUnit(std::string_view unit);

}  // namespace scpi
