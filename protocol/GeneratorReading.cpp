#include "protocol/GeneratorReading.h"

#include <string>

#include "protocol/DdsWords.h"

namespace {

struct NamedWaveform {
  std::string_view name;
  std::uint16_t ctrlWord;
};
constexpr std::array<NamedWaveform, 3> Waveforms{{
    {"sine", cwSine},
    {"triangle", cwTriangle},
    {"square", cwSquare},
}};

}  // namespace

GeneratorReading readGenerator(const TReportData& data, int gen) {
  const GenBlockFields fields = ReadGenBlock(GenBlockOfData(data, gen));
  GeneratorReading reading;
  reading.gen = gen;
  reading.enableByte = fields.enableByte;
  reading.running = ReportsRunning(fields.enableByte);
  reading.ctrlWord = fields.ctrlWord;
  reading.milliHz = fields.dwFreq;
  reading.frequencyHz = MilliHzToHz(fields.dwFreq);
  reading.tuningWord = FreqToTuningWordTrunc(reading.frequencyHz);
  // Exact: the product stays below 2^53 and the division is by a power of two.
  reading.synthesizedHz = static_cast<double>(reading.tuningWord) * DdsClockHz / TuningWordScale;
  return reading;
}

std::string_view waveformName(std::uint16_t ctrlWord) {
  for (const auto& waveform : Waveforms) {
    if (waveform.ctrlWord == ctrlWord) {
      return waveform.name;
    }
  }
  return {};
}

std::optional<std::uint16_t> waveformWord(std::string_view name) {
  for (const auto& waveform : Waveforms) {
    if (waveform.name == name) {
      return waveform.ctrlWord;
    }
  }
  return std::nullopt;
}

GeneratorSettings settingsFromReport(const TReportData& data, int gen) {
  const GeneratorReading reading = readGenerator(data, gen);
  return {reading.running, reading.ctrlWord, reading.frequencyHz};
}

GeneratorSettings panelStartupSettings(int gen) {
  // The panel's own start-up state, not a copy of its values.
  const TGenState state = InitGeneratorState()[gen];
  return {state.Enabled, state.CtrlWord, state.FreqHz};
}

std::optional<BothGenerators> mergeChange(const std::optional<TReportData>& latest,
                                          const SettingsChange& change, bool otherDefaults) {
  if (!latest && !otherDefaults) {
    return std::nullopt;
  }
  BothGenerators both;
  for (int gen = 1; gen <= GenCount; ++gen) {
    both[gen] = latest ? settingsFromReport(*latest, gen) : panelStartupSettings(gen);
  }
  GeneratorSettings& target = both[change.gen];
  target.running = change.running.value_or(target.running);
  target.ctrlWord = change.ctrlWord.value_or(target.ctrlWord);
  target.frequencyHz = change.frequencyHz.value_or(target.frequencyHz);
  return both;
}

TReportBuffer outputReport(const BothGenerators& settings) {
  TReportBuffer report{};
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GeneratorSettings& s = settings[gen];
    WriteGenBlock(GenBlockOfReport(report, gen), GenBlockFor(s.running, s.ctrlWord, s.frequencyHz));
  }
  return report;
}
