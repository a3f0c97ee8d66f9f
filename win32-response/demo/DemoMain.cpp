// The frequency-response window over a simulated bench, for trying it without the hardware: a
// generator that answers each control report with an input report of the same settings, and a
// sound card that hears its tone on the left input and through a first-order low-pass at 1 kHz
// on the right. It takes the program's options (--start and the rest).
#include <windows.h>

#include <algorithm>
#include <complex>
#include <memory>

#include "audio/sim/SimulatedCapture.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseSequence.h"
#include "win32-response/ResponseProgram.h"

namespace {

constexpr double CornerHz = 1000.0;

// What the simulated generator plays: the first of its generators that runs, as its latest
// report sets it.
audio::SimulatedTone toneOf(const hid::SimulatedBackend& backend,
                            hid::SimulatedBackend::DeviceId id) {
  const auto writes = backend.writesTo(id);
  if (writes.empty()) {
    return {};
  }
  TReportBuffer report{};
  std::copy_n(writes.back().begin(), std::min(report.size(), writes.back().size()), report.begin());
  for (int gen = 1; gen <= 2; ++gen) {
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, gen));
    if (ReportsRunning(fields.enableByte)) {
      return {synthesizedHz(MilliHzToHz(fields.dwFreq)), true};
    }
  }
  return {};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  // Declared first: the window, and the controller in it, go before the devices.
  hid::SimulatedBackend devices;
  hid::SimulatedBackend::DeviceProfile generator;
  generator.vendorId = GenVendorId;
  generator.productId = GenProductId;
  generator.productString = GeneratorProductName(u" Tivolan DDS (simulé)");
  generator.echo = true;
  const auto id = devices.plug(generator);
  // The generator's first report, both generators stopped: what the window puts back at the end.
  devices.pushReport(id, std::vector<std::uint8_t>(TReportBuffer{}.size(), 0));
  auto makeCapture = [&devices, id] {
    audio::SimulatedBench bench;
    bench.tone = [&devices, id] { return toneOf(devices, id); };
    bench.dut = [](double hz) { return 1.0 / std::complex<double>(1.0, hz / CornerHz); };
    bench.device = "default";
    return audio::makeSimulatedCapture(bench);
  };
  return runResponseProgram(
      [&] {
        auto window = std::make_unique<ResponseWindow>(devices.sharedHandle(),
                                                       devices.makeChangeSource(), makeCapture);
        SetWindowTextW(window->handle(), L"Tivolan frequency response \u2014 demo");
        return window;
      },
      showCommand);
}
