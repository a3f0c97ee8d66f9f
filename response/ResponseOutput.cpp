/*
 * Turns response points into table rows, JSON lines and CSV text. Seven base columns come first,
 * then the optional groups in one fixed order: distortion, spread, group delay, impedance.
 * Headings and values are largely built by separate functions that match only by position, so a
 * column added or moved in one has to be added or moved in its partner. Outside the impedance
 * group, a value that is absent or not finite keeps its place: a dash in the table, null in JSON,
 * an empty field in CSV.
 */
#include "response/ResponseOutput.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "text/FixedText.h"
#include "text/JsonWriter.h"

namespace {

// The key serves as table heading, JSON key and CSV name alike, save that distortion spells its
// JSON and CSV names separately. Width and decimals shape only the table.
struct Column {
  const char* key;
  int width;
  int decimals;
};
// Entry i describes value i of valuesOf, so both change together. The step must stay first, since
// JSON and CSV write index 0 on their own as an integer.
constexpr std::array<Column, 7> Columns{{
    {"step", 5, 0},
    {"frequency_hz", 14, 3},
    {"reference_dbfs", 15, 2},
    {"dut_dbfs", 10, 2},
    {"gain_db", 9, 3},
    {"phase_deg", 10, 2},
    {"measured_hz", 14, 3},
}};

// Plain doubles are wrapped as present values, so a level of minus infinity arrives present and is
// turned away only by shown.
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

// Right-aligns text by its byte count. The difference is taken as int and held at 0 before the
// cast, as a negative one would become a huge size_t: 7 bytes in a width of 5 give max(0, -2) = 0
// spaces, and the text comes back whole, pushing the rest of the row right.
std::string padded(const std::string& text, int width) {
  const auto pad = static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size())));
  return std::string(pad, ' ') + text;
}

// --- The distortion, after the columns above --------------------------------------------------

constexpr std::array<Column, 4> DistortionColumns{{
    {"thd_percent", 12, 4},
    {"thd_db", 8, 1},
    {"thdn_db", 8, 1},
    {"harmonics", 9, 0},  // counted of those below the Nyquist frequency, "2/8"
}};

std::optional<double> thdPercentOf(const ResponsePoint& point) {
  return point.distortion ? point.distortion->device.thdPercent : std::nullopt;
}
std::optional<double> thdDbOf(const ResponsePoint& point) {
  return point.distortion ? point.distortion->device.thdDb : std::nullopt;
}
std::optional<double> thdnDbOf(const ResponsePoint& point) {
  return point.distortion ? std::optional(point.distortion->thdnDb) : std::nullopt;
}

std::string countedText(const ResponsePoint& point) {
  if (!point.distortion) {
    return "-";
  }
  const HarmonicSet& device = point.distortion->device;
  return std::to_string(device.counted) + "/" + std::to_string(device.harmonics.size());
}

// The three measured values fill the first three DistortionColumns by index; the count is text, so
// it takes the last column separately. Each cell brings its leading space, because the base
// columns end without one.
std::string distortionRow(const ResponsePoint& point) {
  const std::array<std::optional<double>, 3> values{thdPercentOf(point), thdDbOf(point),
                                                    thdnDbOf(point)};
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string text =
        shown(values[i]) ? fixedText(*values[i], DistortionColumns[i].decimals) : "-";
    line += ' ';
    line += padded(text, DistortionColumns[i].width);
  }
  line += ' ';
  line += padded(countedText(point), DistortionColumns.back().width);
  return line;
}

// JSON has no spelling for infinity or NaN, so these become null just as an absent value does.
void numberOrNull(JsonWriter& json, const std::optional<double>& value) {
  if (shown(value)) {
    json.value(*value);
  } else {
    json.null();
  }
}

void harmonicsJson(JsonWriter& json, const HarmonicSet& set) {
  json.beginArray();
  for (const HarmonicLevel& level : set.harmonics) {
    json.beginObject();
    json.key("order").value(level.order);
    json.key("dbc");
    numberOrNull(json, level.dbc);
    json.endObject();
  }
  json.endArray();
}

void distortionJson(JsonWriter& json, const ResponsePoint& point) {
  const auto& distortion = point.distortion;
  json.key("thd_percent");
  numberOrNull(json, thdPercentOf(point));
  json.key("thd_db");
  numberOrNull(json, thdDbOf(point));
  json.key("thdn_db");
  numberOrNull(json, thdnDbOf(point));
  // Without a distortion result the same keys are still written, so the lines of a run share one
  // set of keys. A key added below belongs in this list too; the three written above already turn
  // to null by themselves.
  if (!distortion) {
    for (const char* key : {"thdn_band_hz", "noise_floor_dbc", "harmonics_counted", "harmonics",
                            "generator_thd_percent", "generator_harmonics"}) {
      json.key(key).null();
    }
    return;
  }
  json.key("thdn_band_hz").beginArray().value(distortion->thdnLowHz).value(distortion->thdnHighHz);
  json.endArray();
  json.key("noise_floor_dbc");
  numberOrNull(json, distortion->device.noiseFloorDbc);
  json.key("harmonics_counted").value(std::uint64_t{distortion->device.counted});
  json.key("harmonics");
  harmonicsJson(json, distortion->device);
  json.key("generator_thd_percent");
  numberOrNull(json, distortion->generator ? distortion->generator->thdPercent : std::nullopt);
  json.key("generator_harmonics");
  if (distortion->generator) {
    harmonicsJson(json, *distortion->generator);
  } else {
    json.null();
  }
}

// "h3_dbc" and the like, built by appending: GCC 12 at -O3 warns of an overlapping copy
// (-Wrestrict) in "literal" + std::string.
std::string harmonicKey(std::string_view prefix, int order) {
  std::string key(prefix);
  key += std::to_string(order);
  key += "_dbc";
  return key;
}

// CSV: a column for each order, whether or not this capture's Nyquist frequency lets it be.
std::vector<std::string> distortionCsvKeys() {
  // The order has to match distortionCsvValues field for field. With a HighestHarmonic of 4, say,
  // the list would be five fixed names, h2_dbc to h4_dbc, generator_thd_percent, then
  // generator_h2_dbc to generator_h4_dbc: 12 in all.
  std::vector<std::string> keys = {"thd_percent", "thd_db", "thdn_db", "harmonics_counted",
                                   "noise_floor_dbc"};
  for (int order = 2; order <= HighestHarmonic; ++order) {
    keys.push_back(harmonicKey("h", order));
  }
  keys.emplace_back("generator_thd_percent");
  for (int order = 2; order <= HighestHarmonic; ++order) {
    keys.push_back(harmonicKey("generator_h", order));
  }
  return keys;
}

// Appends HighestHarmonic - 1 values whatever the set holds, which keeps later columns in place.
// Harmonics are found by position, not by their order field: order 2 sits at index 0, order 5 at
// index 3. With three harmonics in the set, orders 2 to 4 get their levels and higher ones stay
// empty; a null set gives only empty values.
void appendLevels(std::vector<std::optional<double>>& values, const HarmonicSet* set) {
  for (int order = 2; order <= HighestHarmonic; ++order) {
    std::optional<double> level;
    if (set != nullptr && static_cast<std::size_t>(order - 2) < set->harmonics.size()) {
      level = set->harmonics[static_cast<std::size_t>(order - 2)].dbc;
    }
    values.push_back(level);
  }
}

std::vector<std::optional<double>> distortionCsvValues(const ResponsePoint& point) {
  const auto& distortion = point.distortion;
  std::vector<std::optional<double>> values = {
      thdPercentOf(point), thdDbOf(point), thdnDbOf(point),
      distortion ? std::optional(static_cast<double>(distortion->device.counted)) : std::nullopt,
      distortion ? std::optional(distortion->device.noiseFloorDbc) : std::nullopt};
  appendLevels(values, distortion ? &distortion->device : nullptr);
  const HarmonicSet* generator =
      distortion && distortion->generator ? &*distortion->generator : nullptr;
  values.push_back(generator ? generator->thdPercent : std::nullopt);
  appendLevels(values, generator);
  return values;
}

// --- The spread of a step's captures, after those ----------------------------------------------

constexpr std::array<Column, 2> SpreadColumns{{
    {"gain_spread_db", 14, 3},
    {"phase_spread_deg", 16, 2},
}};

std::array<std::optional<double>, 2> spreadOf(const ResponsePoint& point) {
  return {point.gainSpreadDb, point.phaseSpreadDeg};
}

// --- The group delay, last ----------------------------------------------------------------------

constexpr Column GroupDelayColumn{"group_delay_ms", 14, 4};

// Full precision for a spreadsheet: the JSON writer's shortest exact text; nothing for a value
// not measured.
std::string csvField(const std::optional<double>& value) {
  if (!shown(value)) {
    return {};
  }
  JsonWriter number;
  number.value(*value);
  return number.text();
}

}  // namespace

std::string responseTableHeader(ResponseColumns columns) {
  std::string line;
  for (const Column& column : Columns) {
    // Base columns put a separator after each but the last, while the distortion, spread and group
    // delay cells put one before, so any of those groups can be left out without a stray space.
    // The address comparison finds the last column only because the loop takes references into the
    // array; a copy would never match.
    line += padded(column.key, column.width) + (&column == &Columns.back() ? "" : " ");
  }
  if (columns.distortion) {
    for (const Column& column : DistortionColumns) {
      line += ' ';
      line += padded(column.key, column.width);
    }
  }
  if (columns.spread) {
    for (const Column& column : SpreadColumns) {
      line += ' ';
      line += padded(column.key, column.width);
    }
  }
  if (columns.groupDelay) {
    line += ' ';
    line += padded(GroupDelayColumn.key, GroupDelayColumn.width);
  }
  if (columns.impedance) {
    // No space is added here: the impedance text is joined on as it comes, so any separator has to
    // be part of it.
    line += impedanceTableHeader();
  }
  return line;
}

// Takes the groups in the order of responseTableHeader and with the same widths, which is what
// lines the cells up under their headings.
std::string responseTableRow(const ResponsePoint& point, ResponseColumns columns) {
  const auto values = valuesOf(point);
  std::string line;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    const std::string text = shown(values[i]) ? fixedText(*values[i], Columns[i].decimals) : "-";
    line += padded(text, Columns[i].width) + (i + 1 == Columns.size() ? "" : " ");
  }
  if (columns.distortion) {
    line += distortionRow(point);
  }
  if (columns.spread) {
    const auto spread = spreadOf(point);
    for (std::size_t i = 0; i < spread.size(); ++i) {
      line += ' ';
      line += padded(shown(spread[i]) ? fixedText(*spread[i], SpreadColumns[i].decimals) : "-",
                     SpreadColumns[i].width);
    }
  }
  if (columns.groupDelay) {
    line += ' ';
    line += padded(
        shown(point.groupDelayMs) ? fixedText(*point.groupDelayMs, GroupDelayColumn.decimals) : "-",
        GroupDelayColumn.width);
  }
  if (columns.impedance) {
    line += impedanceTableCells(point);
  }
  return line;
}

std::string responseJsonLine(const ResponsePoint& point, std::size_t steps,
                             ResponseColumns columns) {
  JsonWriter json;
  json.beginObject();
  json.key("step").value(std::uint64_t{point.step});
  json.key("steps").value(std::uint64_t{steps});
  const auto values = valuesOf(point);
  // Starts at 1 because the step was already written above as an integer.
  for (std::size_t i = 1; i < Columns.size(); ++i) {
    json.key(Columns[i].key);
    if (shown(values[i])) {
      json.value(*values[i]);
    } else {
      json.null();
    }
  }
  if (columns.distortion) {
    distortionJson(json, point);
  }
  if (columns.spread) {
    const auto spread = spreadOf(point);
    for (std::size_t i = 0; i < spread.size(); ++i) {
      json.key(SpreadColumns[i].key);
      numberOrNull(json, spread[i]);
    }
  }
  if (columns.groupDelay) {
    json.key(GroupDelayColumn.key);
    numberOrNull(json, point.groupDelayMs);
  }
  if (columns.impedance) {
    impedanceJson(json, point);
  }
  json.endObject();
  return json.text();
}

std::vector<std::string> responseCsvKeys(ResponseColumns columns) {
  std::vector<std::string> keys;
  for (const Column& column : Columns) {
    keys.emplace_back(column.key);
  }
  if (columns.distortion) {
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& key : distortionCsvKeys()) {
      keys.push_back(std::move(key));
    }
  }
  if (columns.spread) {
    for (const Column& column : SpreadColumns) {
      keys.emplace_back(column.key);
    }
  }
  if (columns.groupDelay) {
    keys.emplace_back(GroupDelayColumn.key);
  }
  if (columns.impedance) {
    for (std::string& key : impedanceCsvKeys()) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

std::string responseCsv(const std::vector<ResponsePoint>& points, ResponseColumns columns) {
  const bool distortion = columns.distortion;
  std::string text;
  for (const std::string& key : responseCsvKeys(columns)) {
    text += text.empty() ? "" : ",";
    text += key;
  }
  text += "\n";
  // Each row needs as many fields as responseCsvKeys gives names for the same columns, so an empty
  // value still gets its comma. With no points the text is just the heading line.
  for (const ResponsePoint& point : points) {
    const auto values = valuesOf(point);
    for (std::size_t i = 0; i < Columns.size(); ++i) {
      // Index 0 comes from the integer itself; its double in values goes unused here.
      text += i == 0 ? std::to_string(point.step) : csvField(values[i]);
      text += i + 1 == Columns.size() ? "" : ",";
    }
    if (distortion) {
      for (const auto& value : distortionCsvValues(point)) {
        text += ',';
        text += csvField(value);
      }
    }
    if (columns.spread) {
      for (const auto& value : spreadOf(point)) {
        text += ',';
        text += csvField(value);
      }
    }
    if (columns.groupDelay) {
      text += ',';
      text += csvField(point.groupDelayMs);
    }
    if (columns.impedance) {
      text += impedanceCsvCells(point);
    }
    text += "\n";
  }
  return text;
}
