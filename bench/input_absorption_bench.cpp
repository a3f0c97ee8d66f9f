// Input reports absorbed by the real window: the simulated generator sends as fast as it is read,
// through the whole path (input thread, hand-over to the window's thread, HidCtl1DeviceData,
// DecodeInReport, ApplyGenStateToControls), while a user presses keys in a frequency field.
// Baselines: the backend's bare read loop on the same kind of device, without a window, and the
// key-press latency of the same window without the stream.
#include <sys/resource.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/FloatSpinEdit.h"
#include "bench/BenchFigures.h"
#include "bench/KeyLatency.h"
#include "bench/PaintCounter.h"
#include "bench/SimulatedPanel.h"
#include "device/hid/sim/SimulatedBackend.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

constexpr auto BareLoopTime = 1s;
constexpr auto StreamWarmUp = 200ms;
constexpr auto StreamTime = 2s;
constexpr auto IdleKeyTime = 1s;
constexpr auto LastKeyGrace = 50ms;
// A fast typist's pace; each press waits until the last has been answered.
constexpr auto KeyInterval = 10ms;
constexpr int DirectHandlerCalls = 20000;
constexpr auto ReadSlice = 100ms;

double bareReadLoopReportsPerSecond() {
  hid::SimulatedBackend sim;
  hid::SimulatedBackend::DeviceProfile profile;
  profile.streamedReports = bench::changingGeneratorReports();
  const auto device = sim.plug(profile);
  auto connection = sim.open(sim.instanceIdOf(device)).connection;
  std::array<std::uint8_t, hid::SimulatedBackend::GeneratorReportLength> buffer{};
  std::size_t reports = 0;
  const auto start = Clock::now();
  Clock::time_point now;
  do {
    for (int i = 0; i < 1000; ++i) {
      if (connection->read(buffer, ReadSlice).status == hid::ReadResult::Status::Report) {
        ++reports;
      }
    }
    now = Clock::now();
  } while (now - start < BareLoopTime);
  return static_cast<double>(reports) / std::chrono::duration<double>(now - start).count();
}

// The data handler alone, called on the window's thread without any input thread: what one
// report costs the window, hand-over apart.
double directHandlerMicroseconds(TfmMain& window) {
  const auto reports = bench::changingGeneratorReports();
  const auto start = Clock::now();
  for (int i = 0; i < DirectHandlerCalls; ++i) {
    const auto& report = reports[static_cast<std::size_t>(i) % reports.size()];
    window.link().HidCtl1DeviceData(*window.link().boundDevice(), report[0], report.data() + 1,
                                    static_cast<std::uint16_t>(report.size() - 1));
  }
  return bench::microsecondsBetween(start, Clock::now()) / DirectHandlerCalls;
}

double windowThreadCpuMicroseconds() {
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return static_cast<double>(cpu.tv_sec) * 1e6 + static_cast<double>(cpu.tv_nsec) / 1e3;
}

void runEventLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main() {
  const double bareRate = bareReadLoopReportsPerSecond();

  int qtArgc = 1;
  char programName[] = "tivolan_bench_input_absorption";
  char* qtArgv[] = {programName, nullptr};
  bench::KeyLatencyApplication application(qtArgc, qtArgv);

  bench::SimulatedPanel panel;
  if (!panel.bound()) {
    std::fputs("the window did not bind the simulated generator\n", stderr);
    return 1;
  }
  QLineEdit* freqEdit = panel.window().seFreq1->lineEdit();
  const double handlerMicroseconds = directHandlerMicroseconds(panel.window());

  {
    const bench::KeyPresser presser(application, freqEdit, KeyInterval);
    runEventLoopFor(IdleKeyTime);
  }
  runEventLoopFor(LastKeyGrace);
  const std::vector<double> idleLatencies = application.takeLatenciesMs();

  panel.sim().setStreamedReports(panel.generator(), bench::changingGeneratorReports());
  runEventLoopFor(StreamWarmUp);
  bench::PaintCounter paintCounter(freqEdit);
  std::size_t reports = 0;
  double seconds = 0.0;
  double windowCpuMicroseconds = 0.0;
  {
    const bench::KeyPresser presser(application, freqEdit, KeyInterval);
    // A read follows each handled report at once, so the read count is the absorbed count.
    const std::size_t readsAtStart = panel.sim().readRequests(panel.generator());
    const double cpuAtStart = windowThreadCpuMicroseconds();
    const auto start = Clock::now();
    runEventLoopFor(StreamTime);
    reports = panel.sim().readRequests(panel.generator()) - readsAtStart;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    windowCpuMicroseconds = windowThreadCpuMicroseconds() - cpuAtStart;
  }
  const auto paints = static_cast<double>(paintCounter.paints);
  panel.sim().setStreamedReports(panel.generator(), {});
  runEventLoopFor(LastKeyGrace);
  const std::vector<double> streamLatencies = application.takeLatenciesMs();
  if (!bench::showsChangingReports(panel.window())) {
    std::fputs("the window did not show the stream's reports\n", stderr);
    return 1;
  }

  bench::printFigure("absorb_bare_reports_per_s", bareRate);
  bench::printFigure("absorb_window_reports_per_s", static_cast<double>(reports) / seconds);
  bench::printFigure("absorb_window_cpu_us_per_report",
                     windowCpuMicroseconds / static_cast<double>(reports));
  bench::printFigure("absorb_handler_us_per_report", handlerMicroseconds);
  bench::printFigure("absorb_window_paints_per_s", paints / seconds);
  bench::printFigure("key_idle_median_ms", bench::percentile(idleLatencies, 0.5));
  bench::printFigure("key_idle_p99_ms", bench::percentile(idleLatencies, 0.99));
  bench::printFigure("key_stream_median_ms", bench::percentile(streamLatencies, 0.5));
  bench::printFigure("key_stream_p99_ms", bench::percentile(streamLatencies, 0.99));
  bench::printFigure("key_stream_max_ms", bench::percentile(streamLatencies, 1.0));
  bench::printFigure("key_stream_presses", static_cast<double>(streamLatencies.size()));
  return 0;
}
