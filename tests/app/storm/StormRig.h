// The real window over simulated generators that a storm test plugs, unplugs, feeds and types
// into, with a record of the report each change of a control should have written, and where.
#pragma once

#include <QApplication>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "tests/app/WatchedCore.h"
#include "tests/link/GeneratorProfiles.h"

namespace storm {

using hid::SimulatedBackend;
using DeviceId = SimulatedBackend::DeviceId;
using Report = std::vector<std::uint8_t>;

struct GenSettings {
  bool enabled = true;
  std::uint16_t ctrlWord = 0;
  double freqHz = 0.0;
};

// The 65-byte control report for two generators' settings, assembled field by field from the
// DDS conversions; nothing when a frequency does not fit the report.
std::optional<Report> controlReport(const GenSettings& gen1, const GenSettings& gen2);

// The window, telling its rig about every run of the change handler once it has returned, and
// about any run that the read-back of a received report set off, which must never happen.
class RecordingWindow : public TfmMain {
 public:
  RecordingWindow(std::unique_ptr<hid::HidBackend> backend,
                  std::unique_ptr<hid::DeviceChangeSource> changes)
      : TfmMain(std::move(backend), std::move(changes), nullptr, WatchedCore::factory()) {
    WatchedCore::of(*this).beforeApply = [this] { readingBack_ = true; };
    WatchedCore::of(*this).afterApply = [this] {
      readingBack_ = false;
      ++readBacks;
    };
  }
  std::function<void()> afterChange;
  std::size_t changesDuringReadBack = 0;
  // Received reports shown in the controls so far.
  std::size_t readBacks = 0;

  void seFreq1Change(QObject* Sender) override {
    if (readingBack_) {
      ++changesDuringReadBack;
    }
    TfmMain::seFreq1Change(Sender);
    if (afterChange) {
      afterChange();
    }
  }

 private:
  bool readingBack_ = false;
};

class StormRig {
 public:
  StormRig();
  ~StormRig();
  StormRig(const StormRig&) = delete;
  StormRig& operator=(const StormRig&) = delete;

  // Builds and shows the window over the devices plugged so far; its show handler binds.
  RecordingWindow& start();
  RecordingWindow& window() { return *window_; }
  SimulatedBackend& sim() { return *sim_; }

  DeviceId plug(const SimulatedBackend::DeviceProfile& profile);
  void unplug(DeviceId id);
  bool isPlugged(DeviceId id) const { return plugged_.contains(id); }
  const std::set<DeviceId>& pluggedDevices() const { return plugged_; }
  // The plugged device the window is bound to, or nothing.
  std::optional<DeviceId> boundDevice() const;

  // Runs the event loop until done() or the time is up; false when the time ran out.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));

  // What each device should have received, by the record of the changes.
  const std::vector<Report>& expectedWrites(DeviceId id) { return expectedWrites_[id]; }
  std::size_t expectedWriteAttempts(DeviceId id) { return expectedAttempts_[id]; }
  std::size_t changeCount() const { return changes_; }
  // Changes made while nothing was bound, and changes sent to a device already gone.
  std::size_t unsentChangeCount() const { return unsentChanges_; }
  std::size_t changesToGoneDevices() const { return changesToGone_; }
  // Every device the rig ever plugged, gone ones included.
  const std::vector<DeviceId>& everyDevice() const { return every_; }

 private:
  void recordChange();
  GenSettings settingsOfGenerator(int gen) const;

  std::unique_ptr<SimulatedBackend> sim_;  // a handle on the devices the window's backend sees
  std::unique_ptr<SimulatedBackend> windowBackend_;
  std::unique_ptr<RecordingWindow> window_;
  std::set<DeviceId> plugged_;
  std::vector<DeviceId> every_;
  std::map<std::string, DeviceId> byInstance_;
  std::map<DeviceId, std::vector<Report>> expectedWrites_;
  std::map<DeviceId, std::size_t> expectedAttempts_;
  std::size_t changes_ = 0;
  std::size_t unsentChanges_ = 0;
  std::size_t changesToGone_ = 0;
};

}  // namespace storm
