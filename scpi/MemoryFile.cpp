/*
 * Turns the stored memories into a text file and back, each side mirroring the other word for
 * word. The writer puts out a first line, then for each filled memory a header and three lines per
 * generator, then an end line. The reader checks the frame of the whole text first, then walks it
 * in blocks of fixed length, giving each line to a field reader that keeps the first problem
 * found. Reading is all or nothing: one bad line gives its message and none of the memories. A new
 * field has to be added at the same place in both the writer and the reader.
 */
#include "scpi/MemoryFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "protocol/ReportLayout.h"
#include "protocol/Waveform.h"
#include "scpi/StepValues.h"

namespace scpi {

namespace {

// Compared as a whole line when read, so a file that differs in one character, the number at the
// end included, is refused.
constexpr std::string_view FirstLine = "tivolan-scpid memories 1";
// The last line: a file cut off between two memories still lacks it.
constexpr std::string_view LastLine = "end";

// Without a precision, to_chars writes the shortest text that from_chars reads back as the same
// double, whatever the locale: 1000 gives "1000", 1000000 gives "1e+06". It adds no terminating
// zero, so the end comes from written.ptr.
std::string numberText(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// An empty list needs a mark of its own: with nothing written between two spaces, the reader would
// get an empty word and refuse it as a number.
std::string listText(const std::vector<double>& values) {
  if (values.empty()) {
    return "-";
  }
  std::string text;
  for (const double value : values) {
    if (!text.empty()) {
      text += ',';
    }
    text += numberText(value);
  }
  return text;
}

std::string_view modeWord(FrequencyMode mode) {
  switch (mode) {
    case FrequencyMode::Fixed:
      return "FIX";
    case FrequencyMode::Sweep:
      return "SWE";
    case FrequencyMode::List:
      return "LIST";
  }
  return "FIX";
}

// Gives one part more than there are separators, so empty text gives one empty part and two
// separators in a row give an empty part between them. The parts are views into text, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// Reads one line's fields, "word value word value ...", each word where the format has it.
class Fields {
 public:
  // The number counts from 1 and serves only the messages. The line is split at single spaces, so
  // a doubled or trailing space makes an empty word, which fails as a wrong word or as one left
  // over.
  Fields(std::string_view line, std::size_t number) : words_(split(line, ' ')), line_(number) {}

  // The value after `word` at the next place; sets the problem otherwise.
  std::optional<std::string_view> value(std::string_view word) {
    // On a mismatch at_ stays where it is, so the reads that follow usually fail too. That does no
    // harm, as fail() keeps only the first problem.
    if (at_ + 1 >= words_.size() || words_[at_] != word) {
      fail(std::string("expected \"") + std::string(word) + " <value>\"");
      return std::nullopt;
    }
    const std::string_view found = words_[at_ + 1];
    at_ += 2;
    return found;
  }
  std::optional<double> number(std::string_view word) {
    const auto text = value(word);
    if (!text) {
      return std::nullopt;
    }
    return numberOf(*text, word);
  }
  std::optional<double> numberOf(std::string_view text, std::string_view word) {
    double number = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be used up, so "12x" is refused. from_chars also takes "inf" and "nan",
    // hence the check for a finite number.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(number)) {
      fail(std::string(word) + " is not a number");
      return std::nullopt;
    }
    return number;
  }
  // Both bounds are included. Parsing into an unsigned type refuses a minus sign outright instead
  // of wrapping the value round.
  std::optional<std::size_t> whole(std::string_view word, std::size_t min, std::size_t max) {
    const auto text = value(word);
    if (!text) {
      return std::nullopt;
    }
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (error != std::errc{} || end != text->data() + text->size() || number < min ||
        number > max) {
      fail(std::string(word) + " is not a whole number from " + std::to_string(min) + " to " +
           std::to_string(max));
      return std::nullopt;
    }
    return number;
  }
  // The problem, once the line has been read: one left, or words left over.
  std::optional<std::string> end() {
    // Each read that gave nothing has set a problem, so once end() returns nothing, all values
    // read from the line are present and can be dereferenced without a check.
    if (!problem_ && at_ != words_.size()) {
      fail("more than the line holds");
    }
    return problem_;
  }
  void fail(const std::string& what) {
    // The first problem wins, since later ones are often only its consequences.
    if (!problem_) {
      problem_ = std::string("line ") + std::to_string(line_) + ": " + what;
    }
  }

 private:
  std::vector<std::string_view> words_;
  std::size_t at_ = 0;
  std::size_t line_;
  std::optional<std::string> problem_;
};

std::optional<double> frequencyIn(Fields& fields, std::string_view word) {
  const auto hz = fields.number(word);
  if (hz && !FrequencyFitsReport(*hz)) {
    fields.fail(std::string(word) + " is outside 0 to 4294967.295 Hz");
    return std::nullopt;
  }
  return hz;
}

// Takes the text instead of reading the next field, so that it serves both a single dwell and each
// part of a comma-separated list.
std::optional<double> dwellIn(Fields& fields, std::string_view text, std::string_view word) {
  const auto seconds = fields.numberOf(text, word);
  if (seconds && !dwellFits(*seconds)) {
    fields.fail(std::string(word) + " is outside 1 ms to 3600 s");
    return std::nullopt;
  }
  return seconds;
}

std::optional<std::vector<double>> listIn(Fields& fields, std::string_view word, bool dwells) {
  const auto text = fields.value(word);
  if (!text) {
    return std::nullopt;
  }
  std::vector<double> values;
  // "-" is what listText() writes for an empty list. It is accepted for frequencies and refused
  // for dwells.
  if (*text == "-") {
    if (dwells) {
      fields.fail("a list has a dwell");
      return std::nullopt;
    }
    return values;
  }
  // n commas part n + 1 values, so as many commas as MaxListPoints already mean one value too
  // many. Counting first refuses an overlong list before it is split and parsed.
  if (std::count(text->begin(), text->end(), ',') >= static_cast<std::ptrdiff_t>(MaxListPoints)) {
    fields.fail(std::string(word) + " holds more than " + std::to_string(MaxListPoints));
    return std::nullopt;
  }
  for (const std::string_view part : split(*text, ',')) {
    const auto value = dwells ? dwellIn(fields, part, word) : fields.numberOf(part, word);
    if (!value) {
      return std::nullopt;
    }
    // Dwells had their range checked in dwellIn(); frequencies came through numberOf(), which
    // checks none, so theirs is checked here.
    if (!dwells && !FrequencyFitsReport(*value)) {
      fields.fail(std::string(word) + " holds one outside 0 to 4294967.295 Hz");
      return std::nullopt;
    }
    values.push_back(*value);
  }
  return values;
}

// Reads "source G ...", "sweep G ..." and "list G ..." of generator gen into settings.
std::optional<std::string> readGenerator(const std::vector<std::string_view>& lines,
                                         std::size_t first, int gen, SavedSettings& settings) {
  const std::string genText = std::to_string(gen);
  // The generators are indexed from 1, the step setups from 0. Both are filled line by line, so
  // after a problem settings may be half written and the caller must drop it.
  GeneratorSettings& generator = settings.generators[gen];
  StepSetup& steps = settings.steps.at(static_cast<std::size_t>(gen - 1));

  Fields source(lines[first], first + 1);
  // A line without the word "source" gives no value, which also differs from genText; the message
  // from value() then stands and this one is ignored.
  if (source.value("source") != genText) {
    source.fail(std::string("expected source ") + genText);
  }
  const auto output = source.value("output");
  // The upper bound makes the later cast to 16 bits lossless; whether the word belongs to a
  // waveform is checked separately below.
  const auto waveform = source.whole("waveform", 0, 0xFFFF);
  const auto frequency = frequencyIn(source, "frequency");
  const auto mode = source.value("mode");
  if (output && *output != "0" && *output != "1") {
    source.fail("output is 0 or 1");
  }
  if (waveform && !waveformOf(static_cast<std::uint16_t>(*waveform))) {
    source.fail("waveform is no waveform's control word");
  }
  if (mode && *mode != "FIX" && *mode != "SWE" && *mode != "LIST") {
    source.fail("mode is FIX, SWE or LIST");
  }
  // Must come before the dereferences below: a missing or malformed field leaves its optional
  // empty, and this return is what keeps them from being reached.
  if (auto problem = source.end()) {
    return problem;
  }
  generator.running = *output == "1";
  generator.ctrlWord = static_cast<std::uint16_t>(*waveform);
  generator.frequencyHz = *frequency;
  steps.mode = *mode == "SWE"    ? FrequencyMode::Sweep
               : *mode == "LIST" ? FrequencyMode::List
                                 : FrequencyMode::Fixed;

  Fields sweepLine(lines[first + 1], first + 2);
  SweepSetup& sweep = steps.sweep;
  if (sweepLine.value("sweep") != genText) {
    sweepLine.fail(std::string("expected sweep ") + genText);
  }
  const auto start = frequencyIn(sweepLine, "start");
  const auto stop = frequencyIn(sweepLine, "stop");
  const auto points = sweepLine.whole("points", MinSweepPoints, MaxSweepPoints);
  const auto spacing = sweepLine.value("spacing");
  const auto dwellText = sweepLine.value("dwell");
  const auto dwell = dwellText ? dwellIn(sweepLine, *dwellText, "dwell") : std::nullopt;
  const auto direction = sweepLine.value("direction");
  const auto count = sweepLine.whole("count", 1, MaxSweepCount);
  if (spacing && *spacing != "LIN" && *spacing != "LOG") {
    sweepLine.fail("spacing is LIN or LOG");
  }
  if (direction && *direction != "UP" && *direction != "DOWN") {
    sweepLine.fail("direction is UP or DOWN");
  }
  if (auto problem = sweepLine.end()) {
    return problem;
  }
  // Filled by position, so the order here must follow the order of SweepSetup's members.
  sweep = {*start,  *stop,
           *points, *spacing == "LOG" ? SweepSpacing::Logarithmic : SweepSpacing::Linear,
           *dwell,  *direction == "DOWN",
           *count};

  Fields listLine(lines[first + 2], first + 3);
  if (listLine.value("list") != genText) {
    listLine.fail(std::string("expected list ") + genText);
  }
  const auto frequencies = listIn(listLine, "frequencies", false);
  // When the frequencies failed, the dwells are not read; the problem is already set, so end()
  // returns it before either is dereferenced.
  const auto dwells = frequencies ? listIn(listLine, "dwells", true) : std::nullopt;
  if (auto problem = listLine.end()) {
    return problem;
  }
  steps.list = {*frequencies, *dwells};
  return std::nullopt;
}

}  // namespace

// Frequencies are compared exactly, which holds across a write and a read because numberText()
// loses nothing.
bool operator==(const SavedSettings& a, const SavedSettings& b) {
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GeneratorSettings& x = a.generators[gen];
    const GeneratorSettings& y = b.generators[gen];
    if (x.running != y.running || x.ctrlWord != y.ctrlWord || x.frequencyHz != y.frequencyHz) {
      return false;
    }
  }
  return a.steps == b.steps;
}

std::string memoryFileText(const Memories& memories) {
  std::string text(FirstLine);
  text += '\n';
  // Memories go out in ascending number, the order readMemoryFile() insists on. An empty one is
  // left out, and its number is then simply missing from the file.
  for (int n = 0; n < MemoryCount; ++n) {
    const auto& memory = memories.at(static_cast<std::size_t>(n));
    if (!memory) {
      continue;
    }
    text += std::string("memory ") + std::to_string(n) + '\n';
    for (int gen = 1; gen <= GenCount; ++gen) {
      const GeneratorSettings& generator = memory->generators[gen];
      const StepSetup& steps = memory->steps.at(static_cast<std::size_t>(gen - 1));
      const SweepSetup& sweep = steps.sweep;
      const std::string g = std::to_string(gen);
      text += std::string("source ") + g + " output " + (generator.running ? "1" : "0") +
              " waveform " + std::to_string(generator.ctrlWord) + " frequency " +
              numberText(generator.frequencyHz) + " mode " + std::string(modeWord(steps.mode)) +
              '\n';
      text += std::string("sweep ") + g + " start " + numberText(sweep.startHz) + " stop " +
              numberText(sweep.stopHz) + " points " + std::to_string(sweep.points) + " spacing " +
              (sweep.spacing == SweepSpacing::Logarithmic ? "LOG" : "LIN") + " dwell " +
              numberText(sweep.dwellSeconds) + " direction " + (sweep.down ? "DOWN" : "UP") +
              " count " + std::to_string(sweep.count) + '\n';
      text += std::string("list ") + g + " frequencies " + listText(steps.list.frequenciesHz) +
              " dwells " + listText(steps.list.dwellSeconds) + '\n';
    }
  }
  text += LastLine;
  text += '\n';
  return text;
}

base::Result<Memories, std::string> readMemoryFile(std::string_view text) {
  // Checked before the text is split, which bounds the work and memory a huge file can cost.
  if (text.size() > MaxMemoryFileBytes) {
    return base::fail(std::string("longer than ") + std::to_string(MaxMemoryFileBytes) + " bytes");
  }
  if (text.empty() || text.back() != '\n') {
    return base::fail(std::string("cut off: the last line has no end"));
  }
  // Drops the final newline, as split() would otherwise add an empty last line and the comparison
  // with LastLine would fail.
  text.remove_suffix(1);
  std::vector<std::string_view> lines = split(text, '\n');
  if (lines.front() != FirstLine) {
    return base::fail(std::string("line 1: not \"") + std::string(FirstLine) + "\"");
  }
  if (lines.size() < 2 || lines.back() != LastLine) {
    return base::fail(std::string("cut off: the last line is not \"end\""));
  }
  lines.pop_back();
  // The header, then source, sweep and list for each generator: 7 lines with two generators.
  constexpr std::size_t LinesPerMemory = 1 + 3 * GenCount;
  Memories memories;
  int last = -1;
  for (std::size_t at = 1; at < lines.size(); at += LinesPerMemory) {
    // Makes sure the whole block is there, since readGenerator() indexes its three lines without a
    // check. The subtraction cannot wrap, because at is below the size here.
    if (lines.size() - at < LinesPerMemory) {
      return base::fail(std::string("line ") + std::to_string(at + 1) + ": a memory cut short");
    }
    Fields header(lines[at], at + 1);
    const auto n = header.whole("memory", 0, MemoryCount - 1);
    if (auto problem = header.end()) {
      return base::fail(*problem);
    }
    // Numbers must rise strictly, so a memory given twice is refused as well as one out of order.
    // Starting last at -1 lets memory 0 come first.
    if (static_cast<int>(*n) <= last) {
      return base::fail(std::string("line ") + std::to_string(at + 1) + ": memories out of order");
    }
    last = static_cast<int>(*n);
    SavedSettings settings;
    for (int gen = 1; gen <= GenCount; ++gen) {
      // With the header at index 1, generator 1 starts at index 2 and generator 2 at index 5; the
      // next header is then at index 8.
      const std::size_t first = at + 1 + 3 * static_cast<std::size_t>(gen - 1);
      if (auto problem = readGenerator(lines, first, gen, settings)) {
        return base::fail(*problem);
      }
    }
    memories.at(*n) = std::move(settings);
  }
  return memories;
}

}  // namespace scpi
