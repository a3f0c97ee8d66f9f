#include "bench/SimulatedPanel.h"

#include "app/FloatSpinEdit.h"

#include <QCoreApplication>
#include <chrono>
#include <utility>

#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"

namespace bench {

namespace {

constexpr auto BindingTimeLimit = std::chrono::seconds(5);
// Enough different reports that no two in a row look alike.
constexpr int ChangingReportCount = 16;
constexpr double FirstFrequencyHz = 1000.0;
constexpr double FrequencyStepHz = 12.5;
// Generator 2 streams twice generator 1's frequency, so the two fields never read alike.
constexpr double SecondGeneratorFactor = 2.0;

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
  window_->show();
  const auto deadline = Clock::now() + BindingTimeLimit;
  while (!bound() && Clock::now() < deadline) {
    QCoreApplication::processEvents();
  }
}

SimulatedPanel::~SimulatedPanel() {
}

bool SimulatedPanel::bound() const {
  return window_->link().isBound();
}

std::vector<std::vector<std::uint8_t>> changingGeneratorReports() {
  // Built in buffers of their own: the window's mirror of the generator, its report buffers and
  // its "detected" flag are the protocol's globals, and must stay as the window left them.
  const std::uint16_t waveforms[] = {cwSine, cwTriangle, cwSquare};
  std::vector<std::vector<std::uint8_t>> reports;
  for (int i = 0; i < ChangingReportCount; ++i) {
    const double freqHz = FirstFrequencyHz + FrequencyStepHz * i;
    TReportBuffer report{};  // report-ID byte 0: the generator's reports carry none
    WriteGenBlock(GenBlockOfReport(report, 1), GenBlockFor(true, waveforms[i % 3], freqHz));
    WriteGenBlock(GenBlockOfReport(report, 2),
                  GenBlockFor(true, waveforms[(i + 1) % 3], SecondGeneratorFactor * freqHz));
    reports.emplace_back(report.begin(), report.end());
  }
  return reports;
}

bool showsChangingReports(TfmMain& window) {
  return window.link().detected() &&
         window.seFreq2->FloatValue() >= SecondGeneratorFactor * FirstFrequencyHz;
}

}  // namespace bench
