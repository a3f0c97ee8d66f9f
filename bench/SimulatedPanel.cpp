#include "bench/SimulatedPanel.h"

#include <QCoreApplication>
#include <chrono>
#include <utility>

#include "protocol/ControlReport.h"
#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"

namespace bench {

namespace {

constexpr auto BindingTimeLimit = std::chrono::seconds(5);
// Enough different reports that no two in a row look alike.
constexpr int ChangingReportCount = 16;
constexpr double FirstFrequencyHz = 1000.0;
constexpr double FrequencyStepHz = 12.5;

}  // namespace

SimulatedPanel::SimulatedPanel(const BackendWrapper& wrapBackend) {
  auto simulated = std::make_unique<hid::SimulatedBackend>();
  sim_ = simulated->sharedHandle();
  std::unique_ptr<hid::HidBackend> backend = std::move(simulated);
  if (wrapBackend) {
    backend = wrapBackend(std::move(backend));
  }
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = GeneratorProductName(u" Tivolan DDS");
  generator_ = sim_->plug(profile);

  auto clock = std::make_unique<WriteClock>(std::move(backend));
  writeClock_ = clock.get();
  window_ = std::make_unique<TfmMain>(std::move(clock), sim_->makeChangeSource());
  fmMain = window_.get();
  window_->show();
  const auto deadline = Clock::now() + BindingTimeLimit;
  while (!bound() && Clock::now() < deadline) {
    QCoreApplication::processEvents();
  }
}

SimulatedPanel::~SimulatedPanel() {
  fmMain = nullptr;
}

bool SimulatedPanel::bound() const {
  return bHidDetected && window_->MyHidDev != nullptr;
}

std::vector<std::vector<std::uint8_t>> changingGeneratorReports() {
  // Built with the report encoder, then the mirror and buffers go back to their start-up state.
  const std::uint16_t waveforms[] = {cwSine, cwTriangle, cwSquare};
  std::vector<std::vector<std::uint8_t>> reports;
  for (int i = 0; i < ChangingReportCount; ++i) {
    const double freqHz = FirstFrequencyHz + FrequencyStepHz * i;
    EncodeGenBlock(1, true, waveforms[i % 3], freqHz);
    EncodeGenBlock(2, true, waveforms[(i + 1) % 3], 2.0 * freqHz);
    reports.emplace_back(HidOutReport.begin(), HidOutReport.end());
  }
  InitGeneratorState();
  return reports;
}

}  // namespace bench
