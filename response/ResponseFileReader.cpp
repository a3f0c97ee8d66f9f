/*
 * Parses a saved response strictly and in one pass, stopping at the first thing out of place with
 * its line number and a message. The header reader has to read one line too far to see that the
 * comments are over; it hands that line on as the first row to the CSV or .frd reader. The header
 * record travels with it: the rate bounds the frequencies, the reference decides where figures go,
 * and the counts show whether rows are missing. Lines and fields are views into the caller's text,
 * which must stay in place during the call.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "measure/HarmonicFit.h"
#include "response/CaptureLength.h"
#include "response/ResponseFiles.h"

namespace {

using Problem = ResponseFileProblem;
template <class T>
using Read = base::Result<T, Problem>;

// What a file holds, quoted in a message: short, and nothing that is not printable ASCII.
std::string quoted(std::string_view text) {
  // A field of 50 bytes shows its first 40, then three dots inside the closing quote.
  constexpr std::size_t MaxQuoted = 40;
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < MaxQuoted; ++i) {
    // Unsigned, because a char above 0x7f may be negative. A character of two UTF-8 bytes becomes
    // two question marks.
    const auto byte = static_cast<unsigned char>(text[i]);
    shown += byte >= 0x20 && byte < 0x7f ? text[i] : '?';
  }
  shown += text.size() > MaxQuoted ? "...\"" : "\"";
  return shown;
}

Problem at(std::size_t line, std::string message) {
  return Problem{line, std::move(message)};
}

// The file's lines, each of which must end in a newline: a file cut short mid-line is said so.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // After the last newline the position equals the size, so "a\nb\n" has two lines and no empty
  // third.
  bool atEnd() const { return position_ >= text_.size(); }
  std::size_t number() const { return number_; }  // of the line next() gave last

  // Callers ask atEnd() first: at the end this would report a line cut short. The number goes up
  // before the checks, so a problem names the line that caused it.
  Read<std::string_view> next() {
    ++number_;
    const std::size_t end = text_.find('\n', position_);
    const std::size_t length = (end == std::string_view::npos ? text_.size() : end) - position_;
    // Checked before the missing newline, so an endless line is reported as too long. A carriage
    // return counts towards the length.
    if (length > MaxResponseLineBytes) {
      return base::fail(at(
          number_, "the line is longer than " + std::to_string(MaxResponseLineBytes) + " bytes"));
    }
    if (end == std::string_view::npos) {
      return base::fail(at(number_, "the line ends without a newline: the file is cut short"));
    }
    std::string_view line = text_.substr(position_, length);
    position_ = end + 1;
    if (line.ends_with('\r')) {
      line.remove_suffix(1);  // written or copied on Windows
    }
    return line;
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t number_ = 0;
};

// The whole text must be the number: "-3.5" passes, while "+3", " 3", "3dB" and "inf" do not.
// from_chars ignores the locale, so the decimal sign is a point on every system.
std::optional<double> finiteNumber(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first character it cannot use, hence the comparison with the
  // end. A number too large for a double comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// high itself is allowed. A minus sign is refused, since from_chars takes none for an unsigned
// type, and a value too large for size_t fails instead of wrapping.
std::optional<std::size_t> wholeNumber(std::string_view text, std::size_t high) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > high) {
    return std::nullopt;
  }
  return value;
}

// Empty fields count, because an empty CSV cell means a missing figure: "a,,b" gives three fields,
// "a," gives two, and an empty line gives one empty field.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return fields;
    }
    start = end + 1;
  }
}

// Spaces and tabs between fields, as .frd files have them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (true) {
    // A run of blanks separates once, and blanks at either end make no field: "  20  -3.1 45 "
    // gives three words, a blank line none.
    start = line.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) {
      return found;
    }
    const std::size_t end = line.find_first_of(" \t", start);
    found.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return found;
    }
    start = end;
  }
}

// --- The comment lines ---------------------------------------------------------------------------

struct Header {
  ResponseFile file;
  // The number of rows a CSV must have; the planned number of steps goes to file.steps.
  std::optional<std::size_t> measured;
  std::optional<std::size_t> points;  // .frd: the lines that follow
  // The rate and the reference are not optional in ResponseFile, so these flags record whether
  // their lines were there.
  bool rateSeen = false;
  bool referenceSeen = false;
};

// The unit may be missing: "48000 Hz" and "48000" read alike.
std::string_view withoutUnit(std::string_view value, std::string_view unit) {
  if (value.ends_with(unit)) {
    value.remove_suffix(unit.size());
  }
  return value;
}

// A key not known here falls through to success, so a file with a further setting still reads.
// "points" in a CSV is passed over the same way.
Read<void> takeHeaderLine(Header& header, std::size_t number, std::string_view key,
                          std::string_view value) {
  const std::string where = "the \"" + std::string(key) + ":\" line";
  if (key == "rate") {
    // The upper bound is tested in wholeNumber, the lower one below; both limits are themselves
    // allowed.
    const auto rate = wholeNumber(withoutUnit(value, " Hz"), 768'000);
    if (!rate || *rate < 8000) {
      return base::fail(
          at(number, where + " should give a rate of 8000 to 768000 Hz, not " + quoted(value)));
    }
    header.file.rateHz = static_cast<unsigned>(*rate);
    header.rateSeen = true;
  } else if (key == "reference") {
    if (value == "left") {
      header.file.reference = ReferenceInput::Left;
    } else if (value == "right") {
      header.file.reference = ReferenceInput::Right;
    } else if (value == "none") {
      header.file.reference = ReferenceInput::None;
    } else {
      return base::fail(
          at(number, where + " should say left, right or none, not " + quoted(value)));
    }
    header.referenceSeen = true;
  } else if (key == "channels") {
    const auto channels = wholeNumber(value, 64);
    if (!channels || *channels < 1) {
      return base::fail(at(number, where + " should give 1 to 64 channels, not " + quoted(value)));
    }
    header.file.channels = static_cast<unsigned>(*channels);
  } else if (key == "min cycles") {
    // "none" is stored as 0, the value that asks stepCaptureFrames for no minimum of periods.
    const auto cycles =
        value == "none" ? std::optional<std::size_t>(0) : wholeNumber(value, 1u << 20);
    if (!cycles) {
      return base::fail(
          at(number, where + " should give none or a whole number, not " + quoted(value)));
    }
    header.file.minCycles = static_cast<unsigned>(*cycles);
  } else if (key == "measured") {
    // "9 of 31 steps"
    const auto parts = split(withoutUnit(value, " steps"), ' ');
    const auto measured = parts.size() == 3 ? wholeNumber(parts[0], MaxSweepSteps) : std::nullopt;
    const auto steps = parts.size() == 3 ? wholeNumber(parts[2], MaxSweepSteps) : std::nullopt;
    // A wrong number of parts leaves measured empty, so the test ends before parts[1] is touched.
    // "0 of 31" is valid: a run may end before its first step.
    if (!measured || !steps || parts[1] != "of" || *measured > *steps) {
      return base::fail(at(number, where + " should say \"M of N steps\", not " + quoted(value)));
    }
    header.measured = *measured;
    header.file.steps = *steps;
  } else if (key == "delay") {
    // "0.25 ms over 31 steps"
    const auto parts = split(withoutUnit(value, " steps"), ' ');
    // Only finiteness is asked of the delay, so a negative one is accepted.
    const auto delay = parts.size() == 4 ? finiteNumber(parts[0]) : std::nullopt;
    const auto fitted = parts.size() == 4 ? wholeNumber(parts[3], MaxSweepSteps) : std::nullopt;
    if (!delay || !fitted || parts[1] != "ms" || parts[2] != "over") {
      return base::fail(
          at(number, where + " should say \"D ms over N steps\", not " + quoted(value)));
    }
    header.file.delayMs = *delay;
    header.file.delayFitted = *fitted;
  } else if (key == "points" && header.file.kind == ResponseFileKind::Frd) {
    const auto points = wholeNumber(value, MaxSweepSteps);
    if (!points) {
      return base::fail(at(number, where + " should give a number of lines, not " + quoted(value)));
    }
    header.points = *points;
  }
  return {};
}

// The first line names us; then "key: value" comment lines. Returns at the first line that is no
// comment (given in firstRow), or at the end of the file.
Read<Header> readHeader(Lines& lines, std::optional<std::string_view>& firstRow) {
  const std::string expected = "expected \"# " + std::string(ResponseFileProgram) +
                               "\" (a CSV of tivolanctl response) or \"* " +
                               std::string(ResponseFileProgram) + "\" (its .frd)";
  if (lines.atEnd()) {
    return base::fail(at(0, "the file is empty: " + expected + " on its first line"));
  }
  auto first = lines.next();
  if (!first) {
    // The problem is wrapped anew because the value types differ: a failed line cannot be returned
    // as a failed Header.
    return base::fail(first.problem());
  }
  Header header;
  const std::string_view line = *first;
  // An empty first line gets a mark that is neither # nor *, so it fails the test below like any
  // foreign file.
  const char mark = line.empty() ? '\0' : line[0];
  const std::string_view rest = line.empty() ? line : line.substr(1);
  const std::string program = " " + std::string(ResponseFileProgram);
  // The name must be followed by a space or the line's end, so a longer name that merely begins
  // the same is refused.
  if ((mark != '#' && mark != '*') || !rest.starts_with(program) ||
      (rest.size() > program.size() && rest[program.size()] != ' ')) {
    return base::fail(at(1, expected + ", found " + quoted(line)));
  }
  header.file.kind = mark == '#' ? ResponseFileKind::Csv : ResponseFileKind::Frd;
  std::set<std::string, std::less<>> seen;
  while (!lines.atEnd()) {
    auto next = lines.next();
    if (!next) {
      return base::fail(next.problem());
    }
    // The header ends at the first line without the file's own mark. A blank line ends it too, is
    // passed on as the first row, and is refused there.
    if (next->empty() || (*next)[0] != mark) {
      firstRow = *next;
      break;
    }
    const std::string_view comment = next->substr(1);
    const std::size_t colon = comment.find(": ");
    if (!comment.starts_with(' ') || colon == std::string_view::npos) {
      continue;  // a comment that is no setting: the .frd's column names
    }
    // In " rate: 48000 Hz" the colon is at 5, so the key is the 4 characters from 1 and the value
    // starts at 7. Only the first ": " divides, so a value may hold another.
    const std::string_view key = comment.substr(1, colon - 1);
    // A repeated key is refused even where takeHeaderLine would ignore it, so no later line
    // silently overrides an earlier one.
    if (!seen.insert(std::string(key)).second) {
      return base::fail(at(lines.number(), "a second \"" + std::string(key) + ":\" line"));
    }
    if (auto taken = takeHeaderLine(header, lines.number(), key, comment.substr(colon + 2));
        !taken) {
      return base::fail(taken.problem());
    }
  }
  // The line where the missing comment was due: the first row's, or, when the file ends with its
  // comments, the one after the last. Six comment lines and nothing more give 7.
  const std::size_t where = lines.number() + (firstRow ? 0 : 1);
  // The first one missing is named. The channels, min cycles and delay lines may be absent.
  for (const auto& [given, key] :
       {std::pair{header.rateSeen, "rate"}, std::pair{header.referenceSeen, "reference"},
        std::pair{header.measured.has_value(), "measured"}}) {
    if (!given) {
      return base::fail(at(where, std::string("expected the comment line \"") + mark + " " + key +
                                      ": ...\" before the steps"));
    }
  }
  if (header.file.kind == ResponseFileKind::Frd && !header.points) {
    return base::fail(at(where, "expected the comment line \"* points: ...\" before the steps"));
  }
  // An empty optional compares below any value, so a CSV, which has no points, passes. measured is
  // known to be there by now. An .frd may hold fewer lines than steps measured.
  if (header.points > header.measured) {
    return base::fail(at(where, "the comment lines say " + std::to_string(*header.points) +
                                    " points of " + std::to_string(*header.measured) +
                                    " steps measured: more than there were"));
  }
  return header;
}

// --- The steps -----------------------------------------------------------------------------------

// A CSV's steps go one way, up or down as its sweep went (its first two say which); an .frd's go
// up.
Read<double> frequencyOf(std::string_view field, std::size_t number, const Header& header,
                         const std::vector<ResponsePoint>& points) {
  const auto hz = finiteNumber(field);
  const double nyquist = header.file.rateHz / 2.0;
  // Both bounds are excluded: at 48000 Hz a step must lie above 0 and below 24000 Hz.
  if (!hz || !(*hz > 0.0) || !(*hz < nyquist)) {
    return base::fail(at(number, "expected a frequency above 0 and below half the rate (" +
                                     std::to_string(header.file.rateHz / 2) + " Hz), found " +
                                     quoted(field)));
  }
  if (points.empty()) {
    return *hz;
  }
  const bool frd = header.file.kind == ResponseFileKind::Frd;
  const double before = points.back().frequencyHz;
  // The first two points fix a CSV's direction for good: after 1000 and 500 Hz, 700 is refused.
  const bool rising = frd || points.size() < 2 || points[1].frequencyHz > points[0].frequencyHz;
  // The second step of a CSV may go either way and must only differ from the first.
  const bool onward =
      !frd && points.size() == 1 ? *hz != before : (rising ? *hz > before : *hz < before);
  if (!onward) {
    return base::fail(at(number, std::string("expected a frequency ") +
                                     (rising ? "above" : "below") + " the step before's, found " +
                                     quoted(field)));
  }
  return *hz;
}

// The distortion columns of one CSV row, by name; none where the row has none.
Read<std::optional<Distortion>> distortionOf(const std::map<std::string, std::string_view>& fields,
                                             std::size_t number, const Header& header,
                                             const ResponsePoint& point) {
  // at() throws for an unknown name, so this function may be called only when the column row has
  // the distortion columns.
  const auto field = [&](const std::string& key) { return fields.at(key); };
  // An empty count marks a step without distortion; the row's other distortion cells are then not
  // looked at.
  if (field("harmonics_counted").empty()) {
    return std::optional<Distortion>();
  }
  // Keeps three cases apart: an empty cell is no figure, a number is a figure, and anything else
  // refuses the file.
  const auto optionalNumber = [&](const std::string& key) -> Read<std::optional<double>> {
    const std::string_view text = field(key);
    if (text.empty()) {
      return std::optional<double>();
    }
    const auto value = finiteNumber(text);
    if (!value) {
      return base::fail(at(number, key + ": expected a number, found " + quoted(text)));
    }
    return std::optional<double>(value);
  };
  Distortion distortion;
  // The orders run from 2 to HighestHarmonic, so at most HighestHarmonic - 1 of them can be
  // counted.
  const auto counted = wholeNumber(field("harmonics_counted"), HighestHarmonic - 1);
  if (!counted) {
    return base::fail(at(number, "harmonics_counted: expected 0 to " +
                                     std::to_string(HighestHarmonic - 1) + ", found " +
                                     quoted(field("harmonics_counted"))));
  }
  distortion.device.counted = *counted;
  // Both are dereferenced without a test further down, so an empty cell has to be caught here.
  for (const char* key : {"thdn_db", "noise_floor_dbc"}) {
    if (field(key).empty()) {
      return base::fail(at(number, std::string(key) + ": empty where the step has distortion"));
    }
  }
  // Orders as the capture had them: those a bin or more below the Nyquist frequency.
  const double fundamental = point.measuredHz.value_or(point.frequencyHz);
  // The file does not give the capture's length, so it is worked out again from the rate and the
  // minimum of periods. If that fails, highest is 1 and the loop over the orders from 2 does not
  // run.
  const auto frames =
      stepCaptureFrames(point.frequencyHz, header.file.rateHz, header.file.minCycles);
  const int highest =
      frames ? highestOrderBelowNyquist(fundamental / header.file.rateHz, *frames, HighestHarmonic)
             : 1;
  const bool withGenerator = header.file.reference != ReferenceInput::None;
  if (withGenerator) {
    distortion.generator.emplace();
  }
  struct Target {
    const char* key;
    std::optional<double>* into;
  };
  std::optional<double> thdn;
  std::optional<double> floor;
  // Held apart because distortion.generator is empty without a reference; the figure is then
  // checked but not kept.
  std::optional<double> generatorThd;
  for (const Target& target :
       {Target{"thd_percent", &distortion.device.thdPercent},
        Target{"thd_db", &distortion.device.thdDb}, Target{"thdn_db", &thdn},
        Target{"noise_floor_dbc", &floor}, Target{"generator_thd_percent", &generatorThd}}) {
    auto value = optionalNumber(target.key);
    if (!value) {
      return base::fail(value.problem());
    }
    *target.into = *value;
  }
  distortion.thdnDb = *thdn;
  distortion.device.noiseFloorDbc = *floor;
  distortion.thdnHighHz = thdnHighHz(header.file.rateHz);
  for (int order = 2; order <= highest; ++order) {
    auto level = optionalNumber("h" + std::to_string(order) + "_dbc");
    // Read whether or not there is a reference, so an unreadable generator cell refuses the file
    // in both cases.
    auto generatorLevel = optionalNumber("generator_h" + std::to_string(order) + "_dbc");
    if (!level) {
      return base::fail(level.problem());
    }
    if (!generatorLevel) {
      return base::fail(generatorLevel.problem());
    }
    // An order with an empty level is still entered, so the entry at index i is order i + 2.
    distortion.device.harmonics.push_back({order, *level});
    if (distortion.generator) {
      distortion.generator->harmonics.push_back({order, *generatorLevel});
    }
  }
  if (distortion.generator) {
    distortion.generator->thdPercent = generatorThd;
  }
  // The row gives one set of figures, which serves as both device and measured. The copy comes
  // last so that it includes the harmonics.
  distortion.measured = distortion.device;
  return std::optional<Distortion>(std::move(distortion));
}

// An optional figure of a row, by its column's name: empty is none.
Read<void> takeOptional(const std::map<std::string, std::string_view>& fields,
                        const std::string& key, std::size_t number, std::optional<double>& into) {
  const std::string_view text = fields.at(key);
  // An empty cell leaves the target as it was, which for a fresh point means none.
  if (text.empty()) {
    return {};
  }
  into = finiteNumber(text);
  if (!into) {
    return base::fail(at(number, key + ": expected a number, found " + quoted(text)));
  }
  return {};
}

// A step's impedance as the CSV gives it: a number for both or neither, and the verdict that goes
// with them ("measured" with numbers, "open" or "short" without); all empty: no impedance.
Read<std::optional<Impedance>> impedanceOf(const std::map<std::string, std::string_view>& fields,
                                           std::size_t number) {
  Impedance z;
  if (auto taken = takeOptional(fields, "impedance_ohm", number, z.ohms); !taken) {
    return base::fail(taken.problem());
  }
  if (auto taken = takeOptional(fields, "impedance_deg", number, z.degrees); !taken) {
    return base::fail(taken.problem());
  }
  const std::string_view verdict = fields.at("impedance_verdict");
  const bool numbers = z.ohms && z.degrees;
  // All three empty is the one way to have no impedance. One number without the other matches no
  // case here and reaches the error at the end.
  if (verdict.empty() && !z.ohms && !z.degrees) {
    return std::optional<Impedance>{};
  }
  // A magnitude cannot be negative. The verdict is not assigned on this path: z keeps the one it
  // was created with.
  if (verdict == "measured" && numbers && *z.ohms >= 0.0) {
    return std::optional<Impedance>{z};
  }
  if ((verdict == "open" || verdict == "short") && !z.ohms && !z.degrees) {
    z.verdict = verdict == "open" ? ImpedanceVerdict::Open : ImpedanceVerdict::Short;
    return std::optional<Impedance>{z};
  }
  return base::fail(at(number,
                       "impedance_verdict: expected \"measured\" with both numbers, or "
                       "\"open\" or \"short\" with neither, found " +
                           quoted(verdict)));
}

Read<void> readCsvRows(Lines& lines, std::optional<std::string_view> columnRow, Header& header) {
  ResponseFile& file = header.file;
  // Taken before any further line is read: number() still belongs to the column row here, and the
  // messages about columns need it.
  const std::size_t rowLine = lines.number();
  if (!columnRow) {
    return base::fail(at(rowLine + 1,
                         "expected the column row (step,frequency_hz,...): the file "
                         "is cut short"));
  }
  const auto names = split(*columnRow, ',');
  // Which of the optional columns the row has, by the first of each; then the row must be
  // exactly the one those columns make.
  const auto has = [&](std::string_view key) {
    return std::find(names.begin(), names.end(), key) != names.end();
  };
  // One column stands for its whole group. A group with a column missing or out of place then
  // fails the comparison with responseCsvKeys.
  file.columns.distortion = has("thd_percent");
  file.columns.spread = has("gain_spread_db");
  file.columns.groupDelay = has("group_delay_ms");
  file.columns.impedance = has("impedance_ohm");
  const std::vector<std::string> keys = responseCsvKeys(file.columns);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The length is tested first, so a row that is too short is reported at its end and not read
    // beyond it.
    if (i >= names.size() || names[i] != keys[i]) {
      return base::fail(at(rowLine, "column " + std::to_string(i + 1) +
                                        " of the column row should be " + keys[i] + ", found " +
                                        (i < names.size() ? quoted(names[i]) : "the row's end")));
    }
  }
  // All expected names have matched by now, so names[keys.size()] is the first one too many.
  if (names.size() > keys.size()) {
    return base::fail(at(rowLine, "the column row has more columns than " +
                                      std::to_string(keys.size()) + ": " +
                                      quoted(names[keys.size()])));
  }
  while (!lines.atEnd()) {
    auto line = lines.next();
    if (!line) {
      return base::fail(line.problem());
    }
    const std::size_t number = lines.number();
    const auto fields = split(*line, ',');
    if (fields.size() != keys.size()) {
      return base::fail(at(number, "expected a step of " + std::to_string(keys.size()) +
                                       " fields, found " + std::to_string(fields.size())));
    }
    // The optional columns move with the groups a file has, so they are looked up by name. Columns
    // 0 to 6 have fixed places and are read by index.
    std::map<std::string, std::string_view> byName;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      byName[keys[i]] = fields[i];
    }
    ResponsePoint point;
    const std::size_t expectedStep = file.points.size() + 1;
    // Steps count 1, 2, 3 without a gap. An unreadable number gives an empty optional, which
    // differs from every step and fails the same test.
    if (wholeNumber(fields[0], MaxSweepSteps) != expectedStep) {
      return base::fail(at(number, "expected step " + std::to_string(expectedStep) + ", found " +
                                       quoted(fields[0])));
    }
    point.step = expectedStep;
    auto hz = frequencyOf(fields[1], number, header, file.points);
    if (!hz) {
      return base::fail(hz.problem());
    }
    point.frequencyHz = *hz;
    struct Target {
      std::size_t column;
      std::optional<double>* into;
    };
    // dutDbfs is no optional, so an empty cell is held here first and turned into minus infinity
    // afterwards.
    std::optional<double> dut;
    for (const Target& target :
         {Target{2, &point.referenceDbfs}, Target{3, &dut}, Target{4, &point.gainDb},
          Target{5, &point.phaseDeg}, Target{6, &point.measuredHz}}) {
      const std::string_view text = fields[target.column];
      if (text.empty()) {
        continue;
      }
      *target.into = finiteNumber(text);
      if (!*target.into) {
        return base::fail(
            at(number, keys[target.column] + ": expected a number, found " + quoted(text)));
      }
    }
    // The CSV leaves digital silence's level out, as it leaves out every infinity.
    point.dutDbfs = dut.value_or(-std::numeric_limits<double>::infinity());
    // Comes after the fixed columns because distortionOf needs the point's frequency, and its
    // measured one where given, to find the highest order.
    if (file.columns.distortion) {
      auto distortion = distortionOf(byName, number, header, point);
      if (!distortion) {
        return base::fail(distortion.problem());
      }
      point.distortion = std::move(*distortion);
    }
    if (file.columns.spread) {
      for (const auto& [key, into] : {std::pair{"gain_spread_db", &point.gainSpreadDb},
                                      std::pair{"phase_spread_deg", &point.phaseSpreadDeg}}) {
        if (auto taken = takeOptional(byName, key, number, *into); !taken) {
          return base::fail(taken.problem());
        }
      }
    }
    if (file.columns.groupDelay) {
      if (auto taken = takeOptional(byName, "group_delay_ms", number, point.groupDelayMs); !taken) {
        return base::fail(taken.problem());
      }
    }
    if (file.columns.impedance) {
      auto impedance = impedanceOf(byName, number);
      if (!impedance) {
        return base::fail(impedance.problem());
      }
      point.impedance = *impedance;
    }
    file.points.push_back(std::move(point));
  }
  // Lines notices a cut within a line; a file cut exactly between two lines shows only in this
  // count. readHeader has made sure that measured is there.
  if (file.points.size() != *header.measured) {
    return base::fail(
        at(lines.number() + 1, "expected " + std::to_string(*header.measured) +
                                   " steps, as the comment lines say were measured, found " +
                                   std::to_string(file.points.size()) + ": the file is cut short"));
  }
  return {};
}

Read<void> readFrdRows(Lines& lines, std::optional<std::string_view> firstRow, Header& header) {
  ResponseFile& file = header.file;
  const bool withReference = file.reference != ReferenceInput::None;
  // readHeader has already consumed the first row, so it goes through the loop before any new line
  // is read. Until then number() still gives its line.
  std::optional<std::string_view> pending = firstRow;
  while (pending || !lines.atEnd()) {
    std::string_view line;
    if (pending) {
      line = *pending;
      pending.reset();
    } else {
      auto next = lines.next();
      if (!next) {
        return base::fail(next.problem());
      }
      line = *next;
    }
    const std::size_t number = lines.number();
    const auto fields = words(line);
    // A blank line has no words and is refused, even at the end of the file.
    if (fields.size() != 3) {
      return base::fail(at(number, "expected frequency, level and phase, found " +
                                       std::to_string(fields.size()) + " fields"));
    }
    ResponsePoint point;
    point.step = file.points.size() + 1;
    auto hz = frequencyOf(fields[0], number, header, file.points);
    if (!hz) {
      return base::fail(hz.problem());
    }
    point.frequencyHz = *hz;
    const auto level = finiteNumber(fields[1]);
    const auto phase = finiteNumber(fields[2]);
    if (!level || !phase) {
      return base::fail(at(number, std::string("expected a number for the ") +
                                       (level ? "phase" : "level") + ", found " +
                                       quoted(level ? fields[2] : fields[1])));
    }
    // The second column is a gain with a reference and a level without one. In the latter case the
    // phase must still be a number but is not kept.
    if (withReference) {
      point.dutDbfs = -std::numeric_limits<double>::infinity();  // an .frd holds the gain alone
      point.gainDb = level;
      point.phaseDeg = phase;
    } else {
      point.dutDbfs = *level;
    }
    file.points.push_back(point);
  }
  // Compared with the points line, not with the steps measured, which may be more.
  if (file.points.size() != *header.points) {
    return base::fail(at(lines.number() + 1, "expected " + std::to_string(*header.points) +
                                                 " lines, as \"* points:\" says, found " +
                                                 std::to_string(file.points.size()) +
                                                 ": the file is cut short"));
  }
  return {};
}

}  // namespace

base::Result<ResponseFile, ResponseFileProblem> readResponseFile(std::string_view text) {
  // Refused by size before anything is parsed; the shift by 20 turns bytes into MiB for the
  // message.
  if (text.size() > MaxResponseFileBytes) {
    return base::fail(at(0, "the file is larger than " +
                                std::to_string(MaxResponseFileBytes >> 20) +
                                " MiB: no response of ours is"));
  }
  Lines lines(text);
  // Stays empty when the file ends with its comments. A CSV is then refused for want of its column
  // row, while an .frd that announces 0 points is accepted.
  std::optional<std::string_view> firstRow;
  auto header = readHeader(lines, firstRow);
  if (!header) {
    return base::fail(header.problem());
  }
  // Both readers add their points to header->file in place and return only success or a problem,
  // so the file is moved out once the rows have passed.
  const auto rows = header->file.kind == ResponseFileKind::Csv
                        ? readCsvRows(lines, firstRow, *header)
                        : readFrdRows(lines, firstRow, *header);
  if (!rows) {
    return base::fail(rows.problem());
  }
  return std::move(header->file);
}
