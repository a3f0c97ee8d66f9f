// The panel's CPU at a device's pace: the real window, started as the program starts it, over a
// simulated generator that delivers the given number of reports a second, each one different
// from the last so that every report changes what the window shows. Its floor is
// tivolan_bench_paced_floor at the same pace.
//
//   tivolan_bench_paced_panel <reports per second>
#include <QEvent>
#include <QLineEdit>
#include <cstddef>
#include <cstdio>

#include "app/FloatSpinEdit.h"
#include "app/PanelApplication.h"
#include "bench/PacedBackend.h"
#include "bench/PacedCpu.h"
#include "bench/PaintCounter.h"
#include "bench/SimulatedPanel.h"

int main(int argc, char** argv) {
  const double rate = bench::pacedRateArgument(argc, argv);
  if (rate <= 0.0) {
    std::fputs("usage: tivolan_bench_paced_panel <reports per second>\n", stderr);
    return 2;
  }
  PanelApplication application("tivolan_bench_paced_panel");

  bench::PacedBackend* paced = nullptr;
  bench::SimulatedPanel panel([&](std::unique_ptr<hid::HidBackend> simulated) {
    auto backend = std::make_unique<bench::PacedBackend>(std::move(simulated), rate);
    paced = backend.get();
    return backend;
  });
  if (!panel.bound()) {
    std::fputs("the window did not bind the simulated generator\n", stderr);
    return 1;
  }
  panel.sim().setStreamedReports(panel.generator(), bench::changingGeneratorReports());
  bench::PaintCounter paints(panel.window().seFreq2->lineEdit());
  bench::measurePacedCpu([&] { return paced->reports(); }, [&] { return paints.paints; });
  panel.sim().setStreamedReports(panel.generator(), {});
  if (!bench::showsChangingReports(panel.window())) {
    std::fputs("the window did not show the stream's reports\n", stderr);
    return 1;
  }
  return 0;
}
