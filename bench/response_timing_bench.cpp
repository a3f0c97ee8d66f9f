// tivolanctl response's time, natively: a 31-step log sweep 20 Hz .. 20 kHz at 100 ms settling
// over a simulated generator that answers every report and a simulated sound card that delivers
// its frames at the real rate (48 kHz, 10 ms blocks), against the floor that no program can beat:
// each step's settling time plus its capture's length; the same with --average 4 (settling once a
// step, then four captures). Then the analysis's CPU per step (the fits, the frequency tracking,
// the verdict) on captures of each step's length.
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "bench/BenchFigures.h"
#include "cli/Tool.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseSequence.h"
#include "response/SweepSchedule.h"

namespace {

constexpr std::size_t Steps = 31;
constexpr int SettleMs = 100;
constexpr unsigned Rate = 48000;
constexpr int AnalysisRepeats = 20;
// --average's captures a step in the second run.
constexpr unsigned AveragedCaptures = 4;

std::vector<double> sweep() {
  SweepRange range{20.0, 20000.0, Steps, std::nullopt, true};
  return sweepFrequencies(range).value();
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main() {
  // The floor: settling and capturing, nothing else (with --average, settling once a step and
  // every capture).
  double floorSeconds = 0.0;
  double averagedFloorSeconds = 0.0;
  {
    ResponseSequence sequence(sweep(), Rate, ReferenceInput::Left);
    while (!sequence.done()) {
      const double captureSeconds = static_cast<double>(sequence.captureFrames()) / Rate;
      floorSeconds += SettleMs / 1000.0 + captureSeconds;
      averagedFloorSeconds += SettleMs / 1000.0 + AveragedCaptures * captureSeconds;
      std::vector<float> frames(2 * sequence.captureFrames());
      for (std::size_t n = 0; n < frames.size() / 2; ++n) {
        frames[2 * n] = frames[2 * n + 1] = static_cast<float>(
            0.5 * std::cos(2 * std::numbers::pi * sequence.synthesized() * n / Rate));
      }
      sequence.judge(frames, false);
    }
  }

  // The tool over the simulated bench.
  hid::SimulatedBackend sim;
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = u"Quorvel DDS";
  profile.echo = true;
  const auto id = sim.plug(profile);
  TReportBuffer startup{};
  WriteGenBlock(GenBlockOfReport(startup, 1), GenBlockFor(true, cwSine, 1000.0));
  WriteGenBlock(GenBlockOfReport(startup, 2), GenBlockFor(true, cwSine, 1000.0));
  std::ostringstream out;
  std::ostringstream err;
  ToolContext context(
      out, err, [&] { return sim.sharedHandle(); }, [&] { return sim.makeChangeSource(); });
  context.makeCapture = [&] {
    audio::SimulatedBench bench;
    bench.tone = [&]() -> audio::SimulatedTone {
      const auto writes = sim.writesTo(id);
      if (writes.empty()) {
        return {};
      }
      TReportBuffer report{};
      std::copy_n(writes.back().begin(), report.size(), report.begin());
      const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
      return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
    };
    return audio::makeSimulatedCapture(bench);
  };
  std::vector<std::string> words = {"response", "--gen", "1",       "--from", "20",
                                    "--to",     "20000", "--steps", "31",     "--log",
                                    "--settle", "100",   "--input", "bench",  "--json"};
  // The sweep's wall time, or a negative one where the run failed.
  const auto timedRun = [&](const std::vector<std::string>& line) {
    sim.pushReport(id, {startup.begin(), startup.end()});
    const std::vector<std::string_view> args(line.begin(), line.end());
    const auto started = bench::Clock::now();
    const int status = runTool(args, context);
    const double seconds = std::chrono::duration<double>(bench::Clock::now() - started).count();
    if (status != ExitOk) {
      std::fprintf(stderr, "response failed: %s", err.str().c_str());
      return -1.0;
    }
    return seconds;
  };
  const double wallSeconds = timedRun(words);
  words.insert(words.end(), {"--average", std::to_string(AveragedCaptures)});
  const double averagedWallSeconds = timedRun(words);
  if (wallSeconds < 0 || averagedWallSeconds < 0) {
    return 1;
  }

  // The analysis alone, on each step's capture, on this thread's CPU clock; and with each step's
  // harmonic distortion (--distortion, and the window's read-out).
  std::vector<double> analysisMs;
  std::vector<double> withDistortionMs;
  for (const double hz : sweep()) {
    ResponseSequence one({hz}, Rate, ReferenceInput::Left);
    std::vector<float> frames(2 * one.captureFrames());
    for (std::size_t n = 0; n < frames.size() / 2; ++n) {
      const double angle = 2 * std::numbers::pi * one.synthesized() * n / Rate;
      frames[2 * n] = static_cast<float>(0.5 * std::cos(angle));
      frames[2 * n + 1] = static_cast<float>(0.25 * std::cos(angle - 1.0));
    }
    for (int r = 0; r < AnalysisRepeats; ++r) {
      for (const bool distortion : {false, true}) {
        ResponseSequence sequence({hz}, Rate, ReferenceInput::Left, distortion);
        const double before = threadCpuSeconds();
        sequence.judge(frames, false);
        (distortion ? withDistortionMs : analysisMs)
            .push_back((threadCpuSeconds() - before) * 1000.0);
      }
    }
  }

  bench::printFigure("response_31_steps_wall_s", wallSeconds);
  bench::printFigure("response_31_steps_floor_s", floorSeconds);
  bench::printFigure("response_31_steps_ratio", wallSeconds / floorSeconds);
  bench::printFigure("response_overhead_per_step_ms", (wallSeconds - floorSeconds) / Steps * 1000);
  bench::printFigure("response_31_steps_average_4_wall_s", averagedWallSeconds);
  bench::printFigure("response_31_steps_average_4_floor_s", averagedFloorSeconds);
  bench::printFigure("response_31_steps_average_4_ratio",
                     averagedWallSeconds / averagedFloorSeconds);
  bench::printFigure("response_analysis_cpu_per_step_median_ms",
                     bench::percentile(analysisMs, 0.5));
  bench::printFigure("response_analysis_cpu_per_step_max_ms", bench::percentile(analysisMs, 1.0));
  bench::printFigure("response_analysis_with_distortion_cpu_per_step_median_ms",
                     bench::percentile(withDistortionMs, 0.5));
  bench::printFigure("response_analysis_with_distortion_cpu_per_step_max_ms",
                     bench::percentile(withDistortionMs, 1.0));
  return 0;
}
