#include "cli/Output.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "cli/WaveformNames.h"

namespace {

std::string waveformText(std::uint16_t ctrlWord) {
  const std::string_view name = waveformName(ctrlWord);
  if (!name.empty()) {
    return std::string(name);
  }
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "control word 0x%04X", ctrlWord);
  return text.data();
}

}  // namespace

std::string timestampText(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(floor<milliseconds>(time - day));
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()));
  return text.data();
}

std::string readingText(const GeneratorReading& reading) {
  return "generator " + std::to_string(reading.gen) + ": " + (reading.running ? "on" : "off") +
         ", " + waveformText(reading.ctrlWord) + ", " + fixedText(reading.frequencyHz, 3) +
         " Hz (tuning word " + std::to_string(reading.tuningWord) + ", synthesized " +
         fixedText(reading.synthesizedHz, 3) + " Hz)";
}

std::string readingShortText(const GeneratorReading& reading) {
  std::string wave(waveformName(reading.ctrlWord));
  if (wave.empty()) {
    std::array<char, 8> word{};
    std::snprintf(word.data(), word.size(), "0x%04X", reading.ctrlWord);
    wave = word.data();
  }
  return "gen" + std::to_string(reading.gen) + " " + (reading.running ? "on" : "off") + " " + wave +
         " " + fixedText(reading.frequencyHz, 3) + " Hz";
}

void writeReadingJson(JsonWriter& json, const GeneratorReading& reading) {
  json.beginObject();
  json.key("generator").value(reading.gen);
  json.key("on").value(reading.running);
  json.key("enable_byte").value(std::uint64_t{reading.enableByte});
  const std::string_view wave = waveformName(reading.ctrlWord);
  json.key("waveform");
  if (wave.empty()) {
    json.null();
  } else {
    json.value(wave);
  }
  json.key("control_word").value(std::uint64_t{reading.ctrlWord});
  json.key("frequency_hz").value(reading.frequencyHz);
  json.key("frequency_millihertz").value(std::uint64_t{reading.milliHz});
  json.key("tuning_word").value(std::uint64_t{reading.tuningWord});
  json.key("synthesized_hz").value(reading.synthesizedHz);
  json.endObject();
}

void writeGeneratorsJson(JsonWriter& json, const TReportData& report) {
  json.key("generators").beginArray();
  for (int gen = 1; gen <= GenCount; ++gen) {
    writeReadingJson(json, readGenerator(report, gen));
  }
  json.endArray();
}
