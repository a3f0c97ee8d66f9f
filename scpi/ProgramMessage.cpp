#include "scpi/ProgramMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace scpi {

namespace {

// Nodes in the longest header path of the command tree ("SOURce1:FREQuency:SYNThesized").
constexpr std::size_t DeepestHeader = 3;

bool isBlank(char c) {
  // SCPI's whitespace: every control character but newline, and the space.
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 && c != '\n';
}
// The cctype functions are undefined for negative values other than EOF, which a plain char may
// hold; hence the cast here, in isDigit and in upper.
bool isLetter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

Error syntaxError(std::string detail) {
  return Error{ErrorCode::SyntaxError, std::move(detail)};
}

// A cursor over text it does not own. A copy is cheap and moves independently, which readNumber
// uses to look ahead.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool atEnd() const { return at_ >= text_.size(); }
  // The '\0' at the end is no letter, digit or punctuation mark, so loops that test peek() stop
  // there without asking atEnd().
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  // Has no bounds check: call it only after peek() or atEnd() has shown that a character is left.
  char take() { return text_[at_++]; }
  void skipBlanks() {
    while (!atEnd() && isBlank(peek())) {
      ++at_;
    }
  }
  std::size_t position() const { return at_; }
  std::string_view from(std::size_t start) const { return text_.substr(start, at_ - start); }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A hyphen between two letters goes on with the mnemonic: IEEE 488.2 has none in a header, but
// the identity query of the scopes' generator dialect is one header with two ("IDN-SGLT-PRI?").
bool hyphenInMnemonic(const Reader& in) {
  if (in.peek() != '-') {
    return false;
  }
  Reader after = in;
  after.take();
  return isLetter(after.peek());
}

// Letters, then an optional run of digits: the numeric suffix.
base::Result<Mnemonic, Error> readMnemonic(Reader& in) {
  if (!isLetter(in.peek())) {
    return base::fail(syntaxError("a header mnemonic must start with a letter"));
  }
  const std::size_t lettersStart = in.position();
  while (isLetter(in.peek()) || in.peek() == '_' || hyphenInMnemonic(in)) {
    in.take();
  }
  // Upper-cased into its room at once, not grown a letter at a time.
  const std::string_view letters = in.from(lettersStart);
  Mnemonic mnemonic;
  mnemonic.name.resize(letters.size());
  std::transform(letters.begin(), letters.end(), mnemonic.name.begin(), upper);
  const std::size_t digitsStart = in.position();
  while (isDigit(in.peek())) {
    in.take();
  }
  const std::string_view digits = in.from(digitsStart);
  if (!digits.empty()) {
    unsigned suffix = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), suffix);
    // A suffix too long for a number is out of range all the same.
    mnemonic.suffix = error == std::errc{} ? suffix : std::numeric_limits<unsigned>::max();
  }
  if (isLetter(in.peek()) || in.peek() == '_') {
    return base::fail(syntaxError("letters after a header's numeric suffix"));
  }
  return mnemonic;
}

base::Result<void, Error> readHeader(Reader& in, ProgramUnit& unit) {
  if (in.peek() == '*') {
    in.take();
    unit.common = true;
    auto mnemonic = readMnemonic(in);
    if (!mnemonic) {
      return base::fail(mnemonic.problem());
    }
    unit.nodes.push_back(std::move(mnemonic).value());
  } else {
    if (in.peek() == ':') {
      in.take();
      unit.absolute = true;
    }
    // Room for the deepest header of the tree at once, rather than growing one node at a time.
    unit.nodes.reserve(DeepestHeader);
    for (;;) {
      auto mnemonic = readMnemonic(in);
      if (!mnemonic) {
        return base::fail(mnemonic.problem());
      }
      unit.nodes.push_back(std::move(mnemonic).value());
      if (in.peek() != ':') {
        break;
      }
      in.take();
    }
  }
  if (in.peek() == '?') {
    in.take();
    unit.query = true;
  }
  if (!in.atEnd() && !isBlank(in.peek())) {
    return base::fail(syntaxError(std::string("unexpected '") + in.peek() + "' in the header"));
  }
  return {};
}

// [+|-] digits [. digits] [E [+|-] digits], then an optional unit suffix of letters.
base::Result<Parameter, Error> readNumber(Reader& in) {
  const std::size_t start = in.position();
  if (in.peek() == '+' || in.peek() == '-') {
    in.take();
  }
  std::size_t mantissaDigits = 0;
  while (isDigit(in.peek())) {
    in.take();
    ++mantissaDigits;
  }
  if (in.peek() == '.') {
    in.take();
    while (isDigit(in.peek())) {
      in.take();
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) {
    return base::fail(syntaxError("a number without digits"));
  }
  const std::size_t mantissaEnd = in.position();
  std::string exponent;
  {
    // "E" may also start a suffix (no unit here does), so it is an exponent only when digits
    // follow.
    Reader probe = in;
    probe.skipBlanks();
    if (probe.peek() == 'e' || probe.peek() == 'E') {
      probe.take();
      probe.skipBlanks();
      std::string sign;
      if (probe.peek() == '+' || probe.peek() == '-') {
        sign = probe.take();
      }
      probe.skipBlanks();
      const std::size_t digitsStart = probe.position();
      while (isDigit(probe.peek())) {
        probe.take();
      }
      if (probe.position() > digitsStart) {
        exponent = "e" + sign + std::string(probe.from(digitsStart));
        in = probe;
      }
    }
  }
  std::string digits(in.from(start).substr(0, mantissaEnd - start));
  if (digits.front() == '+') {
    digits.erase(0, 1);  // from_chars takes a minus sign only
  }
  digits += exponent;
  Parameter parameter;
  parameter.kind = Parameter::Kind::Numeric;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), parameter.number);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: its sign and size are all that matter to a range check.
    const bool tiny = exponent.find('-') != std::string::npos;
    parameter.number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (!digits.empty() && digits.front() == '-') {
      parameter.number = -parameter.number;
    }
  } else if (error != std::errc{} || end != digits.data() + digits.size()) {
    return base::fail(syntaxError("a malformed number"));
  }
  in.skipBlanks();
  while (isLetter(in.peek())) {
    parameter.suffix += upper(in.take());
  }
  return parameter;
}

base::Result<Parameter, Error> readString(Reader& in) {
  const char quote = in.take();
  Parameter parameter;
  parameter.kind = Parameter::Kind::String;
  for (;;) {
    if (in.atEnd()) {
      return base::fail(syntaxError("a string without its closing quote"));
    }
    const char c = in.take();
    if (c == quote) {
      if (in.peek() != quote) {
        return parameter;
      }
      in.take();  // a doubled quote stands for one
    }
    parameter.text += c;
  }
}

base::Result<Parameter, Error> readParameter(Reader& in) {
  const char first = in.peek();
  if (first == '"' || first == '\'') {
    return readString(in);
  }
  if (isDigit(first) || first == '+' || first == '-' || first == '.') {
    return readNumber(in);
  }
  if (isLetter(first)) {
    Parameter parameter;
    parameter.kind = Parameter::Kind::Character;
    while (isLetter(in.peek()) || isDigit(in.peek()) || in.peek() == '_') {
      parameter.text += upper(in.take());
    }
    return parameter;
  }
  if (in.atEnd() || first == ',') {
    return base::fail(syntaxError("an empty parameter"));
  }
  return base::fail(syntaxError(std::string("unexpected '") + first + "' in the parameters"));
}

}  // namespace

// A ';' inside quotes does not split: A "x;y";B gives two units. The views point into the line,
// which must outlive them.
std::vector<std::string_view> splitUnits(std::string_view line) {
  std::vector<std::string_view> units;
  std::size_t start = 0;
  char quote = '\0';
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != '\0') {
      if (c == quote) {
        quote = '\0';  // a doubled quote closes and opens again, which reads the same
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      units.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  const std::string_view last = line.substr(start);
  // One ';' at the end of a line is allowed and adds no unit. An empty unit in the middle, as in
  // "A;;B", is kept, and parseUnit reports it.
  if (!units.empty() && last.find_first_not_of(" \t\r") == std::string_view::npos) {
    return units;
  }
  units.push_back(last);
  return units;
}

base::Result<ProgramUnit, Error> parseUnit(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u == 0x7F) {
      return base::fail(Error{ErrorCode::CommandError, "a character outside ASCII"});
    }
  }
  Reader in(text);
  in.skipBlanks();
  if (in.atEnd()) {
    return base::fail(syntaxError("an empty command"));
  }
  ProgramUnit unit;
  if (auto header = readHeader(in, unit); !header) {
    return base::fail(header.problem());
  }
  in.skipBlanks();
  if (in.atEnd()) {
    return unit;
  }
  for (;;) {
    auto parameter = readParameter(in);
    if (!parameter) {
      return base::fail(parameter.problem());
    }
    unit.parameters.push_back(std::move(parameter).value());
    in.skipBlanks();
    if (in.atEnd()) {
      return unit;
    }
    if (in.peek() != ',') {
      return base::fail(
          syntaxError(std::string("unexpected '") + in.peek() + "' after a parameter"));
    }
    in.take();
    in.skipBlanks();
  }
}

}  // namespace scpi
