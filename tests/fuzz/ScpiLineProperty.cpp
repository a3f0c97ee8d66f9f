#include "tests/fuzz/ScpiLineProperty.h"

#include <exception>
#include <string>
#include <string_view>

#include "scpi/Executor.h"
#include "tests/scpi/FakeGenerator.h"
#include "tests/scpi/FakeMemory.h"
#include "tests/scpi/FakeSequencer.h"

namespace fuzz {

namespace {

bool knownWaveform(std::uint16_t ctrlWord) {
  return ctrlWord == cwSine || ctrlWord == cwTriangle || ctrlWord == cwSquare;
}

Verdict checkReport(const TReportBuffer& report) {
  if (report[0] != 0) {
    return "a report with report ID " + std::to_string(report[0]);
  }
  TReportBuffer rebuilt{};
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, gen));
    if (!knownWaveform(fields.ctrlWord)) {
      return "generator " + std::to_string(gen) + " sent control word " +
             std::to_string(fields.ctrlWord);
    }
    WriteGenBlock(GenBlockOfReport(rebuilt, gen),
                  GenBlockFor(ReportsRunning(fields.enableByte), fields.ctrlWord,
                              MilliHzToHz(fields.dwFreq)));
  }
  if (rebuilt != report) {
    return "a report that is not the block of its own settings, or with a reserved byte set";
  }
  return {};
}

// A run the executor started stays within the bounds a client's values are held to.
Verdict checkStarted(const scpi::StepSetup& setup) {
  using namespace scpi;
  if (setup.mode == FrequencyMode::Sweep) {
    const SweepSetup& sweep = setup.sweep;
    if (sweep.points < MinSweepPoints || sweep.points > MaxSweepPoints || sweep.count < 1 ||
        sweep.count > MaxSweepCount || !(sweep.dwellSeconds >= MinDwellSeconds * 0.999) ||
        !(sweep.dwellSeconds <= MaxDwellSeconds) || !FrequencyFitsReport(sweep.startHz) ||
        !FrequencyFitsReport(sweep.stopHz)) {
      return "a sweep started outside its bounds";
    }
    if (sweep.spacing == SweepSpacing::Logarithmic && (sweep.startHz <= 0 || sweep.stopHz <= 0)) {
      return "a logarithmic sweep started from or to 0 Hz";
    }
    return {};
  }
  if (setup.mode == FrequencyMode::List) {
    const ListSetup& list = setup.list;
    if (list.frequenciesHz.empty() || list.frequenciesHz.size() > MaxListPoints ||
        (list.dwellSeconds.size() != 1 && list.dwellSeconds.size() != list.frequenciesHz.size())) {
      return "a list started with a wrong number of points or dwells";
    }
    for (const double hz : list.frequenciesHz) {
      if (!FrequencyFitsReport(hz)) {
        return "a list started with a frequency the report cannot carry";
      }
    }
    for (const double seconds : list.dwellSeconds) {
      if (!(seconds >= MinDwellSeconds * 0.999) || !(seconds <= MaxDwellSeconds)) {
        return "a list started with a dwell outside its bounds";
      }
    }
    return {};
  }
  return "a run started in FIXed mode";
}

}  // namespace

Verdict checkScpiLines(std::span<const std::uint8_t> input) {
  FakeGenerator generator;
  FakeSequencer sequencer;
  FakeMemory memory;
  scpi::Executor executor(generator, scpi::Identity{"Quorvel", "Tivolan", "0", "fuzz"}, {},
                          &sequencer, &memory);
  const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    std::size_t start = 0;
    while (start <= bytes.size()) {
      const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
      scpi::LineRun run = executor.runLine(bytes.substr(start, end - start));
      // A held line goes on once every run has ended; it may start and wait again, at most once
      // for each of its units.
      for (std::size_t resumed = 0; run.held; ++resumed) {
        if (resumed > bytes.size()) {
          return "a line held again and again with no run going on";
        }
        sequencer.finish(1);
        sequencer.finish(2);
        run = executor.resumeLine(*run.held);
      }
      const auto& response = run.response;
      if (response && response->find('\n') != std::string::npos) {
        return "a response with a newline in it: " + *response;
      }
      if (executor.errorCount() > scpi::ErrorQueue::Depth) {
        return "the error queue grew past its depth";
      }
      start = end + 1;
    }
  } catch (const std::exception& error) {
    return std::string("the executor threw: ") + error.what();
  }
  for (const auto& [gen, setup] : sequencer.started) {
    if (Verdict verdict = checkStarted(setup); !verdict.empty()) {
      return verdict;
    }
  }
  for (const TReportBuffer& report : generator.sent) {
    if (Verdict verdict = checkReport(report); !verdict.empty()) {
      return verdict;
    }
  }
  return {};
}

}  // namespace fuzz
