// tivolan_bench_all: runs every measuring program of bench/ several times, each run a fresh
// process, and prints one table: the median of each figure beside the median of its baseline
// from the same runs, their ratio (the median of the per-run ratios, so that a noisy moment
// shifts both sides of a pair alike) and the target.
//
//   tivolan_bench_all [runs]      (default 5)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"

namespace {

namespace fs = std::filesystem;

constexpr int DefaultRuns = 5;

using Figures = std::map<std::string, double>;

struct Program {
  std::string path;  // relative to the directory of this program
  std::string arguments;
  std::string prefix;  // put before each of its figure names, to tell runs of one program apart
};

struct Row {
  std::string part;
  std::string figure;
  std::string name;          // figure name as the programs print it, prefix included
  std::string baseline;      // what the baseline is
  std::string baselineName;  // empty: the figure stands alone
  std::string target;
  // Whether the measured value meets the target; empty when the row has none.
  std::optional<bool> (*meets)(double value, double ratio);
  int decimals;
};

std::optional<Figures> runProgram(const fs::path& directory, const Program& program,
                                  const fs::path& log) {
  // Appended, not "'" + std::string: GCC 12 at -O3 warns of an overlapping copy there.
  std::string command = "'";
  command += (directory / program.path).string();
  command += "' ";
  command += program.arguments;
  command += " 2>>'";
  command += log.string();
  command += "'";
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) {
    return std::nullopt;
  }
  Figures figures;
  char line[256];
  while (std::fgets(line, sizeof line, output) != nullptr) {
    std::istringstream fields(line);
    std::string name;
    double value = 0.0;
    if (fields >> name >> value) {
      figures[program.prefix + name] = value;
    }
  }
  if (pclose(output) != 0) {
    return std::nullopt;
  }
  return figures;
}

double median(std::vector<double> values) {
  return bench::percentile(std::move(values), 0.5);
}

std::string formatted(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  const std::string digits(text);
  const std::size_t integerDigits = std::min(digits.find('.'), digits.size());
  // Groups of thousands, so that report rates read at a glance.
  std::string grouped = value < 0.0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i < integerDigits && (integerDigits - i) % 3 == 0) {
      grouped += ' ';
    }
    grouped += digits[i];
  }
  return grouped;
}

std::optional<bool> atLeast20000(double value, double /*ratio*/) {
  return value >= 20000.0;
}
std::optional<bool> atMost16(double value, double /*ratio*/) {
  return value <= 16.0;
}
std::optional<bool> atMost50(double value, double /*ratio*/) {
  return value <= 50.0;
}
std::optional<bool> atMost1(double value, double /*ratio*/) {
  return value <= 1.0;
}
std::optional<bool> zero(double value, double /*ratio*/) {
  return value == 0.0;
}
std::optional<bool> ratioAtMost1_5(double /*value*/, double ratio) {
  return ratio <= 1.5;
}
std::optional<bool> ratioAtMost1_3(double /*value*/, double ratio) {
  return ratio <= 1.3;
}
std::optional<bool> ratioAtMost1_1(double /*value*/, double ratio) {
  return ratio <= 1.1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : DefaultRuns;
  if (runs < 1) {
    std::fputs("usage: tivolan_bench_all [runs]\n", stderr);
    return 2;
  }
  // Every window is measured on Qt's offscreen platform unless a platform is chosen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path directory = fs::canonical("/proc/self/exe").parent_path();
  const fs::path log =
      fs::temp_directory_path() / ("tivolan-bench-" + std::to_string(getpid()) + ".log");

  const std::vector<Program> startPrograms = {
      {"tivolan_bench_startup", "", "panel_"},
      {"bare_window/tivolan_bench_bare_window", "", "bare_"},
      {"bare_window/tivolan_bench_bare_window", "--text", "text_"},
  };
  const std::vector<Program> programs = {
      {"tivolan_bench_input_absorption", "", ""},
      {"tivolan_bench_change_to_wire", "", ""},
      {"tivolan_bench_paced_panel", "1000", "panel1000_"},
      {"tivolan_bench_paced_floor", "1000", "floor1000_"},
      {"tivolan_bench_paced_panel", "8000", "panel8000_"},
      {"tivolan_bench_paced_floor", "8000", "floor8000_"},
      {"tivolan_bench_idle_wakeups", "", ""},
      {"tivolan_bench_sweep_timing", "", ""},
      {"tivolan_bench_response_timing", "", ""},
  };

  std::map<std::string, std::vector<double>> samples;
  std::map<std::string, std::vector<double>> ratios;
  auto run = [&](const Program& program, bool keep) {
    const auto figures = runProgram(directory, program, log);
    if (!figures) {
      std::fprintf(stderr, "%s failed; its messages are in %s\n", program.path.c_str(),
                   log.c_str());
      std::exit(1);
    }
    if (keep) {
      for (const auto& [name, value] : *figures) {
        samples[name].push_back(value);
      }
    }
    return *figures;
  };

  // One start of each first, not counted: it brings the libraries and fonts into the file cache.
  for (const Program& program : startPrograms) {
    run(program, false);
  }
  // The table: each row's figure, and the baseline whose per-run ratio it is given with.
  const std::vector<Row> rows = {
      {"1", "Input reports absorbed by the window (reports/s)", "absorb_window_reports_per_s",
       "backend's bare read loop, no window", "absorb_bare_reports_per_s", "≥ 20 000 reports/s",
       atLeast20000, 0},
      {"1", "Key press answered during the stream, p99 (ms)", "key_stream_p99_ms",
       "same window, no stream, p99", "key_idle_p99_ms", "≤ 16 ms", atMost16, 2},
      {"1", "Key press answered during the stream, slowest (ms)", "key_stream_max_ms",
       "same window, no stream, p99", "key_idle_p99_ms", "≤ 16 ms", atMost16, 2},
      {"2", "CPU at 1 000 reports/s, full speed (ms per s)", "panel1000_paced_cpu_ms_per_s",
       "bare Qt program, same input thread and hand-over", "floor1000_paced_cpu_ms_per_s",
       "≤ 1.5× floor", ratioAtMost1_5, 1},
      {"2", "CPU at 8 000 reports/s, high speed (ms per s)", "panel8000_paced_cpu_ms_per_s",
       "bare Qt program, same input thread and hand-over", "floor8000_paced_cpu_ms_per_s",
       "≤ 1.5× floor", ratioAtMost1_5, 1},
      {"2", "Wake-ups at rest, no generator (per s)", "idle_wakeups_per_s", "—", "", "0", zero, 2},
      {"3", "main to first paint (ms)", "panel_startup_ms", "bare Qt window with one line of text",
       "text_startup_ms", "≤ 1.3× floor", ratioAtMost1_3, 1},
      {"3", "Peak RSS at first paint (MiB)", "panel_peak_rss_mib",
       "bare Qt window with one line of text", "text_peak_rss_mib", "≤ 1.1× floor", ratioAtMost1_1,
       1},
      {"3", "main to first paint (ms)", "panel_startup_ms", "bare Qt window (empty)",
       "bare_startup_ms", "(reference)", nullptr, 1},
      {"3", "Peak RSS at first paint (MiB)", "panel_peak_rss_mib", "bare Qt window (empty)",
       "bare_peak_rss_mib", "(reference)", nullptr, 1},
      {"4", "Sweep step write at 10 ms dwell, lateness median (ms)", "sweep_write_median_ms",
       "a thread sleeping to the same deadlines", "sweep_timer_median_ms", "—", nullptr, 3},
      {"4", "Sweep step write at 10 ms dwell, lateness p99 (ms)", "sweep_write_p99_ms",
       "a thread sleeping to the same deadlines", "sweep_timer_p99_ms", "≤ 1 ms", atMost1, 3},
      {"5", "tivolanctl response, 31-step log sweep at 100 ms settling (s)",
       "response_31_steps_wall_s", "settling + capture time alone", "response_31_steps_floor_s",
       "—", nullptr, 2},
      {"5", "Response analysis CPU per step, median (ms)",
       "response_analysis_cpu_per_step_median_ms", "—", "", "—", nullptr, 2},
      {"5", "Response analysis CPU per step with the distortion, median (ms)",
       "response_analysis_with_distortion_cpu_per_step_median_ms", "the analysis alone",
       "response_analysis_cpu_per_step_median_ms", "—", nullptr, 2},
      {"–", "Key in a frequency field to backend write, median (µs)", "wire_window_median_us",
       "both blocks encoded + backend write, no window", "wire_bare_median_us", "≤ 50 µs", atMost50,
       1},
      {"–", "Key in a frequency field to backend write, p99 (µs)", "wire_window_p99_us",
       "both blocks encoded + backend write, no window", "wire_bare_p99_us", "—", nullptr, 1},
  };

  for (int round = 1; round <= runs; ++round) {
    std::fprintf(stderr, "run %d of %d\n", round, runs);
    std::fflush(stderr);
    Figures all;
    for (const Program& program : startPrograms) {
      all.merge(run(program, true));
    }
    for (const Program& program : programs) {
      all.merge(run(program, true));
    }
    // Each row's ratio pairs its figure with its baseline of the same run.
    for (const Row& row : rows) {
      if (!row.baselineName.empty()) {
        ratios[row.name + "/" + row.baselineName].push_back(all.at(row.name) /
                                                            all.at(row.baselineName));
      }
    }
  }

  std::printf(
      "\n%d runs; each figure is the median over the runs, each ratio the median of the\n"
      "per-run ratios of figure to baseline.\n\n",
      runs);
  std::printf("| # | Figure | Tivolan | Baseline (same run) | Baseline | Ratio | Target | Met |\n");
  std::printf("|---|---|---:|---|---:|---:|---|---|\n");
  bool allMet = true;
  for (const Row& row : rows) {
    const double value = median(samples.at(row.name));
    const bool alone = row.baselineName.empty();
    const double baseline = alone ? 0.0 : median(samples.at(row.baselineName));
    const double ratio = alone ? 0.0 : median(ratios.at(row.name + "/" + row.baselineName));
    std::string met = "";
    if (row.meets != nullptr) {
      const bool ok = row.meets(value, ratio).value_or(true);
      allMet = allMet && ok;
      met = ok ? "yes" : "**no**";
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", row.part.c_str(), row.figure.c_str(),
                formatted(value, row.decimals).c_str(), row.baseline.c_str(),
                alone ? "—" : formatted(baseline, row.decimals + (baseline < 1.0 ? 2 : 0)).c_str(),
                alone ? "—" : (formatted(ratio, ratio < 0.1 ? 4 : 2) + "×").c_str(),
                row.target.c_str(), met.c_str());
  }
  std::printf("\nWhere the time goes (medians):\n");
  const std::pair<const char*, const char*> diagnostics[] = {
      {"absorb_window_cpu_us_per_report", "window thread's CPU per absorbed report (µs)"},
      {"absorb_handler_us_per_report", "HidCtl1DeviceData alone, called directly (µs per report)"},
      {"absorb_window_paints_per_s", "repaints of a frequency field during the stream (per s)"},
      {"key_stream_presses", "key presses answered during the 2 s stream"},
      {"panel1000_paced_reports_per_s", "reports delivered per s to the window at 1 000/s"},
      {"panel1000_paced_paints_per_s", "repaints of a frequency field per s at 1 000 reports/s"},
      {"floor1000_paced_reports_per_s", "reports delivered per s to the floor at 1 000/s"},
      {"panel8000_paced_reports_per_s", "reports delivered per s to the window at 8 000/s"},
      {"panel8000_paced_paints_per_s", "repaints of a frequency field per s at 8 000 reports/s"},
      {"floor8000_paced_reports_per_s", "reports delivered per s to the floor at 8 000/s"},
      {"sweep_write_max_ms", "sweep step write, latest (ms)"},
      {"sweep_timer_max_ms", "thread sleeping to the same deadlines, latest (ms)"},
  };
  for (const auto& [name, what] : diagnostics) {
    std::printf("- %s: %s\n", what, formatted(median(samples.at(name)), 1).c_str());
  }
  std::remove(log.c_str());
  return allMet ? 0 : 3;
}
