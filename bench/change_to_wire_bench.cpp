// Change to wire: from a key event in a frequency field to the backend's write call, through the
// field, seFreq1Change, EncodeGenBlock for both generators, the status text and
// SendControlReport. Baseline: the same report built and written without the window (both
// blocks encoded, then the backend's write), measured in the same run.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/FloatSpinEdit.h"
#include "bench/BenchFigures.h"
#include "bench/SimulatedPanel.h"
#include "bench/WriteClock.h"
#include "protocol/ControlReport.h"
#include "protocol/GenState.h"

namespace {

using bench::Clock;

constexpr int WarmUpSamples = 200;
constexpr int Samples = 3000;
// Each key changes the field's text and so sends one report; Up and Down keep it near 1000 Hz,
// the digit and Backspace go through the line edit's own typing and the field's validator.
constexpr Qt::Key KeyCycle[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_5, Qt::Key_Backspace};

struct Latencies {
  std::vector<double> microseconds;
  bool everyKeyWrote = true;
};

Latencies windowKeyToWrite(bench::SimulatedPanel& panel) {
  QLineEdit* edit = panel.window().seFreq1->lineEdit();
  edit->setFocus();
  edit->end(false);
  Latencies result;
  for (int i = 0; i < WarmUpSamples + Samples; ++i) {
    const Qt::Key key = KeyCycle[static_cast<std::size_t>(i) % std::size(KeyCycle)];
    const std::size_t writesBefore = panel.writeClock().writeCalls();
    const auto pressed = Clock::now();
    QTest::keyPress(edit, key);
    if (panel.writeClock().writeCalls() != writesBefore + 1) {
      result.everyKeyWrote = false;
    }
    if (i >= WarmUpSamples) {
      result.microseconds.push_back(
          bench::microsecondsBetween(pressed, panel.writeClock().lastWriteCall()));
    }
    QTest::keyRelease(edit, key);
    // What the window does after the write (repaint, layout of the status bar) is not part of
    // the measured path, but it runs between two keys as it would between two key strokes.
    QCoreApplication::processEvents();
  }
  return result;
}

std::vector<double> bareEncodeAndWrite() {
  auto backend = std::make_unique<hid::SimulatedBackend>();
  const auto sim = backend->sharedHandle();
  const auto device = sim->plug({});
  bench::WriteClock clock(std::move(backend));
  const auto connection = clock.open(sim->instanceIdOf(device)).connection;
  std::vector<double> microseconds;
  TReportBuffer HidOutReport{};
  for (int i = 0; i < WarmUpSamples + Samples; ++i) {
    // The frequencies the window's keys give, so both sides convert the same values.
    const double freqHz = 1000.0 + 0.1 * (i % 2);
    const auto changed = Clock::now();
    // Both frequencies fit the report: neither is refused.
    if (!EncodeGenBlock(HidOutReport, 1, true, cwSine, freqHz) ||
        !EncodeGenBlock(HidOutReport, 2, true, cwSine, 1000.0)) {
      continue;
    }
    connection->write(HidOutReport);
    if (i >= WarmUpSamples) {
      microseconds.push_back(bench::microsecondsBetween(changed, clock.lastWriteCall()));
    }
  }
  return microseconds;
}

}  // namespace

int main() {
  int qtArgc = 1;
  char programName[] = "tivolan_bench_change_to_wire";
  char* qtArgv[] = {programName, nullptr};
  QApplication application(qtArgc, qtArgv);

  const std::vector<double> bare = bareEncodeAndWrite();
  bench::SimulatedPanel panel;
  if (!panel.bound()) {
    std::fputs("the window did not bind the simulated generator\n", stderr);
    return 1;
  }
  const Latencies window = windowKeyToWrite(panel);
  if (!window.everyKeyWrote) {
    std::fputs("a key press did not write exactly one report\n", stderr);
    return 1;
  }
  bench::printFigure("wire_window_median_us", bench::percentile(window.microseconds, 0.5));
  bench::printFigure("wire_window_p99_us", bench::percentile(window.microseconds, 0.99));
  bench::printFigure("wire_bare_median_us", bench::percentile(bare, 0.5));
  bench::printFigure("wire_bare_p99_us", bench::percentile(bare, 0.99));
  return 0;
}
