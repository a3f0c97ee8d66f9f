#include "tests/app/storm/StormRig.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QRadioButton>

#include "app/FloatSpinEdit.h"
#include "link/GeneratorLink.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"
#include "tests/app/UserActions.h"

namespace storm {

namespace {

// Each generator's block: the enable byte, the control word, dwFreq, then the two FREQ0 words.
constexpr std::size_t BlockStart[] = {1, 33};
constexpr std::uint8_t RunningByte = 0x00;
constexpr std::uint8_t StoppedByte = 0xFF;
constexpr std::int64_t LargestMilliHz = 0xFFFFFFFF;

bool putBlock(Report& report, std::size_t start, const GenSettings& gen) {
  const auto milliHz = FreqToMilliHzUnwrapped(gen.freqHz);
  if (!milliHz || *milliHz < 0 || *milliHz > LargestMilliHz) {
    return false;
  }
  report[start] = gen.enabled ? RunningByte : StoppedByte;
  report[start + 1] = static_cast<std::uint8_t>(gen.ctrlWord & 0xFF);
  report[start + 2] = static_cast<std::uint8_t>(gen.ctrlWord >> 8);
  for (std::size_t i = 0; i < 4; ++i) {
    report[start + 3 + i] = static_cast<std::uint8_t>(*milliHz >> (8 * i));
  }
  const auto registerBytes = FreqRegBytes(FreqToTuningWordTrunc(gen.freqHz));
  for (std::size_t i = 0; i < registerBytes.size(); ++i) {
    report[start + 7 + i] = registerBytes[i];
  }
  return true;
}

std::uint16_t checkedWaveform(const QRadioButton* sine, const QRadioButton* triangle) {
  if (sine->isChecked()) {
    return cwSine;
  }
  return triangle->isChecked() ? cwTriangle : cwSquare;
}

}  // namespace

std::optional<Report> controlReport(const GenSettings& gen1, const GenSettings& gen2) {
  Report report(ReportLength, 0);
  if (!putBlock(report, BlockStart[0], gen1) || !putBlock(report, BlockStart[1], gen2)) {
    return std::nullopt;
  }
  return report;
}

StormRig::StormRig() {
  windowBackend_ = std::make_unique<SimulatedBackend>();
  sim_ = windowBackend_->sharedHandle();
}

StormRig::~StormRig() {
}

RecordingWindow& StormRig::start() {
  window_ = std::make_unique<RecordingWindow>(std::move(windowBackend_), sim_->makeChangeSource());
  window_->afterChange = [this] { recordChange(); };
  EXPECT_TRUE(showAndActivate(window_.get()));
  return *window_;
}

DeviceId StormRig::plug(const SimulatedBackend::DeviceProfile& profile) {
  const DeviceId id = sim_->plug(profile);
  plugged_.insert(id);
  every_.push_back(id);
  byInstance_[sim_->instanceIdOf(id)] = id;
  return id;
}

void StormRig::unplug(DeviceId id) {
  sim_->unplug(id);
  plugged_.erase(id);
}

std::optional<DeviceId> StormRig::boundDevice() const {
  if (!window_ || window_->link().boundDevice() == nullptr) {
    return std::nullopt;
  }
  const auto found = byInstance_.find(window_->link().boundDevice()->instanceId());
  if (found == byInstance_.end()) {
    return std::nullopt;
  }
  return found->second;
}

bool StormRig::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

GenSettings StormRig::settingsOfGenerator(int gen) const {
  const TfmMain& w = *window_;
  if (gen == 1) {
    return {w.cbGenEnabled1->isChecked(), checkedWaveform(w.rbWfSinus1, w.rbWfTriangle1),
            w.seFreq1->FloatValue()};
  }
  return {w.cbGenEnabled2->isChecked(), checkedWaveform(w.rbWfSinus2, w.rbWfTriangle2),
          w.seFreq2->FloatValue()};
}

void StormRig::recordChange() {
  ++changes_;
  // A change writes the report its controls give, once, to the bound device while a generator
  // is detected; a frequency the report cannot carry writes nothing.
  const auto report = controlReport(settingsOfGenerator(1), settingsOfGenerator(2));
  if (!report || !window_->link().detected() || window_->link().boundDevice() == nullptr) {
    ++unsentChanges_;
    return;
  }
  const auto bound = byInstance_.find(window_->link().boundDevice()->instanceId());
  ASSERT_NE(bound, byInstance_.end()) << "bound to a device the rig never plugged";
  const DeviceId id = bound->second;
  ++expectedAttempts_[id];
  // A device already gone fails the write: nothing reaches it.
  if (isPlugged(id)) {
    expectedWrites_[id].push_back(*report);
  } else {
    ++changesToGone_;
  }
}

}  // namespace storm
