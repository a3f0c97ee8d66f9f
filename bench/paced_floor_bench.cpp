// The floor of the panel's CPU at a device's pace: a bare Qt program, no window, whose input
// thread reads a simulated generator delivering the given number of reports a second and hands
// each one to the main thread through the same blocking hand-over as the panel's, the main thread
// doing nothing with it. What any program keeping the panel's threading contract pays.
//
//   tivolan_bench_paced_floor <reports per second>
#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/PacedBackend.h"
#include "bench/PacedCpu.h"
#include "device/hid/HidDeviceReadThread.h"
#include "device/hid/qt/QtEventLoop.h"
#include "device/hid/sim/SimulatedBackend.h"

namespace {

// As many different reports as the panel's stream; their bytes mean nothing here.
constexpr int StreamedReportCount = 16;

}  // namespace

int main(int argc, char** argv) {
  const double rate = bench::pacedRateArgument(argc, argv);
  if (rate <= 0.0) {
    std::fputs("usage: tivolan_bench_paced_floor <reports per second>\n", stderr);
    return 2;
  }
  QCoreApplication application(argc, argv);
  hid::QtEventLoop loop;

  auto simulated = std::make_unique<hid::SimulatedBackend>();
  hid::SimulatedBackend::DeviceProfile profile;
  for (int i = 0; i < StreamedReportCount; ++i) {
    profile.streamedReports.emplace_back(hid::SimulatedBackend::GeneratorReportLength,
                                         static_cast<std::uint8_t>(i));
    profile.streamedReports.back()[0] = 0;
  }
  const auto device = simulated->plug(profile);
  const std::string instanceId = simulated->instanceIdOf(device);
  bench::PacedBackend paced(std::move(simulated), rate);
  const auto connection = paced.open(instanceId).connection;
  if (!connection) {
    std::fputs("the simulated generator did not open\n", stderr);
    return 1;
  }
  hid::HidDeviceReadThread input(*connection, hid::SimulatedBackend::GeneratorReportLength, loop,
                                 hid::ReadTiming{},
                                 {[](const std::uint8_t*, std::size_t) {}, [](std::uint32_t) {}});
  bench::measurePacedCpu([&] { return paced.reports(); });
  input.stopDropping();
  input.join();
  return 0;
}
