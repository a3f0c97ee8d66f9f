/*
 * Writes one step's impedance as table cells, JSON members or CSV cells, and a whole run as .zma
 * lines. The per-step forms fill every column, with a dash, a null or an empty cell where there is
 * no figure, so rows keep in line with their headings. The .zma has no such filler and drops the
 * step.
 */
#include "response/ImpedanceOutput.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "text/FixedText.h"
#include "text/JsonWriter.h"

namespace {

// Both headings are 13 characters long, so neither column may be narrower than that.
constexpr int OhmWidth = 14;
constexpr int OhmDecimals = 4;
constexpr int DegreeWidth = 13;
constexpr int DegreeDecimals = 3;
// The .zma's figures: a millihertz, a micro-ohm and a thousandth of a degree.
constexpr int ZmaHzDecimals = 3;
constexpr int ZmaOhmDecimals = 6;
constexpr int ZmaDegreeDecimals = 3;

std::string padded(const std::string& text, int width) {
  // The size becomes an int before the subtraction, which would wrap if unsigned. Text wider than
  // the column is neither padded nor cut.
  const auto pad = static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size())));
  return std::string(pad, ' ') + text;
}

const char* verdictWord(ImpedanceVerdict verdict) {
  switch (verdict) {
    case ImpedanceVerdict::Measured:
      // Leaves the switch for the shared return, so every path gives a word.
      // ResponseFileReader.cpp compares with these exact words.
      break;
    case ImpedanceVerdict::Open:
      return "open";
    case ImpedanceVerdict::Short:
      return "short";
  }
  return "measured";
}

bool shown(const std::optional<double>& value) {
  return value && std::isfinite(*value);
}

std::string csvNumber(const std::optional<double>& value) {
  if (!shown(value)) {
    return {};
  }
  // The JSON writer formats the number, so a figure has the same digits in both outputs.
  JsonWriter number;
  number.value(*value);
  return number.text();
}

}  // namespace

std::string impedanceTableHeader() {
  std::string line = " ";
  line += padded("impedance_ohm", OhmWidth);
  line += ' ';
  line += padded("impedance_deg", DegreeWidth);
  return line;
}

std::string impedanceTableCells(const ResponsePoint& point) {
  std::string ohms = "-";
  std::string degrees = "-";
  if (point.impedance) {
    const Impedance& z = *point.impedance;
    // The verdict comes first: an open step shows "open" and a dash. A measured step with only one
    // usable figure shows two dashes, whereas the JSON and CSV judge each figure alone.
    if (z.verdict != ImpedanceVerdict::Measured) {
      ohms = verdictWord(z.verdict);
    } else if (shown(z.ohms) && shown(z.degrees)) {
      ohms = fixedText(*z.ohms, OhmDecimals);
      degrees = fixedText(*z.degrees, DegreeDecimals);
    }
  }
  std::string line = " ";
  line += padded(ohms, OhmWidth);
  line += ' ';
  line += padded(degrees, DegreeWidth);
  return line;
}

void impedanceJson(JsonWriter& json, const ResponsePoint& point) {
  const std::optional<Impedance>& z = point.impedance;
  json.key("impedance_ohm");
  if (z && shown(z->ohms)) {
    json.value(*z->ohms);
  } else {
    json.null();
  }
  json.key("impedance_deg");
  if (z && shown(z->degrees)) {
    json.value(*z->degrees);
  } else {
    json.null();
  }
  json.key("impedance_verdict");
  if (z) {
    json.value(verdictWord(z->verdict));
  } else {
    json.null();
  }
}

std::vector<std::string> impedanceCsvKeys() {
  return {"impedance_ohm", "impedance_deg", "impedance_verdict"};
}

std::string impedanceCsvCells(const ResponsePoint& point) {
  const std::optional<Impedance>& z = point.impedance;
  // A step without impedance gives ",,,", three empty cells.
  std::string cells = ",";
  cells += csvNumber(z ? z->ohms : std::nullopt);
  cells += ',';
  cells += csvNumber(z ? z->degrees : std::nullopt);
  cells += ',';
  if (z) {
    cells += verdictWord(z->verdict);
  }
  return cells;
}

std::string impedanceZma(const std::vector<ResponsePoint>& points) {
  std::string text;
  for (const ResponsePoint& point : points) {
    // The numbers decide, not the verdict. A step at 1000 Hz with 8 ohms and -12.5 degrees gives
    // "1000.000 8.000000 -12.500".
    if (!point.impedance || !shown(point.impedance->ohms) || !shown(point.impedance->degrees)) {
      continue;
    }
    text += fixedText(point.frequencyHz, ZmaHzDecimals);
    text += ' ';
    text += fixedText(*point.impedance->ohms, ZmaOhmDecimals);
    text += ' ';
    text += fixedText(*point.impedance->degrees, ZmaDegreeDecimals);
    text += '\n';
  }
  return text;
}
