// What a generator's report says about its two channels, and the report that changes one of them
// while the other keeps what the generator last reported: the rule of every front end that sends
// a whole report for a change of one generator (tivolanctl set, the SCPI daemon).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

// One generator as a report carries it, with what its DDS really produces.
struct GeneratorReading {
  int gen = 1;
  std::uint8_t enableByte = 0;
  bool running = false;
  std::uint16_t ctrlWord = 0;
  std::uint32_t milliHz = 0;
  double frequencyHz = 0.0;      // as reported: the millihertz field over 1000
  std::uint32_t tuningWord = 0;  // the truncated tuning word the DDS is loaded with
  double synthesizedHz = 0.0;    // TuningWordHz(tuningWord)
};

GeneratorReading readGenerator(const TReportData& data, int gen);

// One generator's settings as the tool sends them.
struct GeneratorSettings {
  bool running = true;
  std::uint16_t ctrlWord = cwSine;
  double frequencyHz = 0.0;
};

// What `set` changes: only what the user gave.
struct SettingsChange {
  int gen = 1;
  std::optional<bool> running;
  std::optional<std::uint16_t> ctrlWord;
  std::optional<double> frequencyHz;
};

// The settings a report says a generator runs with. The enable byte counts as running only when
// it is the value an output report uses for running, so it is sent back as it came.
GeneratorSettings settingsFromReport(const TReportData& data, int gen);
// The panel's start-up settings of a generator (on, sine, 1000.0 Hz).
GeneratorSettings panelStartupSettings(int gen);

struct BothGenerators {
  std::array<GeneratorSettings, GenCount> gens;
  GeneratorSettings& operator[](int gen) { return gens.at(static_cast<std::size_t>(gen - 1)); }
  const GeneratorSettings& operator[](int gen) const {
    return gens.at(static_cast<std::size_t>(gen - 1));
  }
};

// The settings of both generators after a change. A report carries both, so whatever the change
// leaves out comes from the generator's latest report; without one it comes from the panel's
// start-up settings only when otherDefaults is set, and there is none otherwise, so the other
// channel is never reset without the user asking.
std::optional<BothGenerators> mergeChange(const std::optional<TReportData>& latest,
                                          const SettingsChange& change, bool otherDefaults);

// The 65-byte output report of both generators' settings, each block written by EncodeGenBlock.
// The frequencies are ones a report carried or the front end checked (FrequencyFitsReport): one
// that does not fit is a broken invariant and raises FrequencyRangeError.
TReportBuffer outputReport(const BothGenerators& settings);
