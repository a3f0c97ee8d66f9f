// The program's window over one simulated generator, shown and bound, with a clock on its report
// writes: the subject of the input and change benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "bench/WriteClock.h"
#include "device/hid/sim/SimulatedBackend.h"

namespace bench {

class SimulatedPanel {
 public:
  // Plugs the generator, builds and shows the window as the program does, and waits until the
  // window has bound it. bound() tells whether that happened. wrapBackend, when given, puts a
  // backend of the caller's between the simulated one and the window.
  using BackendWrapper =
      std::function<std::unique_ptr<hid::HidBackend>(std::unique_ptr<hid::HidBackend>)>;
  explicit SimulatedPanel(const BackendWrapper& wrapBackend = {});
  ~SimulatedPanel();

  TfmMain& window() { return *window_; }
  hid::SimulatedBackend& sim() { return *sim_; }
  hid::SimulatedBackend::DeviceId generator() const { return generator_; }
  const WriteClock& writeClock() const { return *writeClock_; }
  bool bound() const;

 private:
  std::unique_ptr<hid::SimulatedBackend> sim_;  // a handle on the window's simulated devices
  hid::SimulatedBackend::DeviceId generator_ = 0;
  WriteClock* writeClock_ = nullptr;  // owned by the window's controller
  std::unique_ptr<TfmMain> window_;
};

// Input reports of the generator with settings that differ from one report to the next (both
// frequencies, and the waveforms), so that every report changes what the window shows.
std::vector<std::vector<std::uint8_t>> changingGeneratorReports();
// Whether the window, still bound, shows what the stream of changingGeneratorReports() sent: a
// frequency of generator 2 that none of its fields held before the stream.
bool showsChangingReports(TfmMain& window);

}  // namespace bench
