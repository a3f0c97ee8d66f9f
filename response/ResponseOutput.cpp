#include "response/ResponseOutput.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "text/FixedText.h"
#include "text/JsonWriter.h"

namespace {

struct Column {
  const char* key;
  int width;
  int decimals;
};
constexpr std::array<Column, 7> Columns{{
    {"step", 5, 0},
    {"frequency_hz", 14, 3},
    {"reference_dbfs", 15, 2},
    {"dut_dbfs", 10, 2},
    {"gain_db", 9, 3},
    {"phase_deg", 10, 2},
    {"measured_hz", 14, 3},
}};

std::array<std::optional<double>, 7> valuesOf(const ResponsePoint& point) {
  return {static_cast<double>(point.step),
          point.frequencyHz,
          point.referenceDbfs,
          point.dutDbfs,
          point.gainDb,
          point.phaseDeg,
          point.measuredHz};
}

bool shown(const std::optional<double>& value) {
  return value && std::isfinite(*value);
}

std::string padded(const std::string& text, int width) {
  const auto pad = static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size())));
  return std::string(pad, ' ') + text;
}

}  // namespace

std::string responseTableHeader() {
  std::string line;
  for (const Column& column : Columns) {
    line += padded(column.key, column.width) + (&column == &Columns.back() ? "" : " ");
  }
  return line;
}

std::string responseTableRow(const ResponsePoint& point) {
  const auto values = valuesOf(point);
  std::string line;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const std::string text = shown(values[i]) ? fixedText(*values[i], Columns[i].decimals) : "-";
    line += padded(text, Columns[i].width) + (i + 1 == Columns.size() ? "" : " ");
  }
  return line;
}

std::string responseJsonLine(const ResponsePoint& point, std::size_t steps) {
  JsonWriter json;
  json.beginObject();
  json.key("step").value(std::uint64_t{point.step});
  json.key("steps").value(std::uint64_t{steps});
  const auto values = valuesOf(point);
  for (std::size_t i = 1; i < Columns.size(); ++i) {
    json.key(Columns[i].key);
    if (shown(values[i])) {
      json.value(*values[i]);
    } else {
      json.null();
    }
  }
  json.endObject();
  return json.text();
}

std::string responseCsv(const std::vector<ResponsePoint>& points) {
  std::string text;
  for (const Column& column : Columns) {
    text += std::string(column.key) + (&column == &Columns.back() ? "\n" : ",");
  }
  for (const ResponsePoint& point : points) {
    const auto values = valuesOf(point);
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      if (shown(values[i])) {
        // Full precision for a spreadsheet: the JSON writer's shortest exact text.
        JsonWriter number;
        number.value(*values[i]);
        text += i == 0 ? std::to_string(point.step) : number.text();
      }
      text += i + 1 == Columns.size() ? "\n" : ",";
    }
  }
  return text;
}
