/*
 * Writes the settings and outcome of a run as a block of marked comment lines in a fixed order.
 * Numbers held as doubles go through exactText(), so the range can be read back without loss, and
 * free text goes through withoutControls(). Lines for optional settings appear only when these are
 * set.
 */
#include "response/ResponseSetup.h"

#include <string_view>

#include "text/JsonWriter.h"

namespace {

// The shortest text that reads back as the same double.
std::string exactText(double value) {
  JsonWriter number;
  number.value(value);
  return number.text();
}

std::string withoutControls(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as below 0x20;
    // the cast keeps them intact.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      c = '?';
    }
  }
  return clean;
}

std::string spacingText(const SweepRange& range) {
  // A step count takes precedence over a spacing in Hz, in the same order as sweepFrequencies()
  // tests them.
  if (range.steps) {
    return range.logarithmic ? "logarithmic" : "linear";
  }
  std::string text = "every ";
  text += exactText(range.stepHz.value_or(0.0));
  text += " Hz";
  return text;
}

}  // namespace

std::string referenceText(ReferenceInput reference) {
  switch (reference) {
    case ReferenceInput::Left:
      return "left";
    case ReferenceInput::Right:
      return "right";
    case ReferenceInput::None:
      return "none";
  }
  return "none";
}

std::string responseSetupComments(const ResponseSetup& setup, char mark) {
  std::string text;
  // With the mark '#', the key "generator" and the value "1" this appends "# generator: 1" and a
  // newline.
  const auto line = [&](std::string_view key, const std::string& value) {
    text += mark;
    text += ' ';
    text += key;
    text += ": ";
    text += value;
    text += '\n';
  };
  text += mark;
  text += ' ';
  text += withoutControls(setup.program);
  text += '\n';
  line("generator", std::to_string(setup.gen));
  std::string range = exactText(setup.range.fromHz);
  range += " Hz to ";
  range += exactText(setup.range.toHz);
  range += " Hz";
  line("range", range);
  line("steps", std::to_string(setup.steps));
  line("spacing", spacingText(setup.range));
  line("rate", std::to_string(setup.rateHz) + " Hz");
  line("channels", std::to_string(setup.channels));
  line("input", withoutControls(setup.input));
  line("reference", referenceText(setup.reference));
  if (setup.seriesOhms) {
    line("series resistor", exactText(*setup.seriesOhms) + " ohms");
  }
  line("settle", std::to_string(setup.settle.count()) + " ms");
  line("averaging", std::to_string(setup.average));
  line("min cycles", setup.minCycles == 0 ? std::string("none") : std::to_string(setup.minCycles));
  line("phase", setup.unwrapped ? "unwrapped" : "wrapped");
  if (!setup.calibration.empty()) {
    line("calibration", withoutControls(setup.calibration));
  }
  line("date", withoutControls(setup.date));
  // The two counts differ when a run ended early: 12 measured out of 31 reads "12 of 31 steps".
  std::string measured = std::to_string(setup.measured);
  measured += " of ";
  measured += std::to_string(setup.steps);
  measured += " steps";
  line("measured", measured);
  if (setup.delayMs) {
    std::string delay = exactText(*setup.delayMs);
    delay += " ms over ";
    delay += std::to_string(setup.delayFitted);
    delay += " steps";
    line("delay", delay);
  }
  return text;
}
