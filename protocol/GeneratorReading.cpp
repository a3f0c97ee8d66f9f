#include "protocol/GeneratorReading.h"

#include <string>

#include "protocol/ControlReport.h"
#include "protocol/DdsWords.h"
#include "protocol/Errors.h"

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
  reading.synthesizedHz = TuningWordHz(reading.tuningWord);
  return reading;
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
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    const GeneratorSettings& s = settings[gen];
    if (!EncodeGenBlock(report, gen, s.running, s.ctrlWord, s.frequencyHz)) {
      throw FrequencyRangeError();  // the front end checks a user's frequency before this
    }
  }
  return report;
}
