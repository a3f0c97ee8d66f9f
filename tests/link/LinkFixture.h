// The device link over the simulated backend, held as every window holds it: by the panel core,
// over a view that records what the core tells it. The test's own thread plays the window's thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "link/FollowDevicesBinding.h"
#include "link/GeneratorLink.h"
#include "panel/PanelCore.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/panel/RecordingView.h"

namespace link_test {

using hid::SimulatedBackend;

// The panel core that every window holds, over a view that records what it is told: the link
// as a window uses it.
class FakeWindow : public panel::PanelCore {
 public:
  FakeWindow(panel_test::RecordingView& view, std::unique_ptr<hid::test::ManualEventLoop> loop,
             std::unique_ptr<SimulatedBackend> backend)
      : PanelCore(view, std::move(loop), std::move(backend), nullptr), view_(view) {}

  // The detection state the last refresh showed, as the label would.
  bool labelDetected = false;
  int refreshes = 0;
  int applies = 0;
  // The texts of the status bar's message panel, in order.
  const std::vector<std::u16string>& statusTexts() const { return view_.statusTexts; }

  void UpdateControlStates() override {
    PanelCore::UpdateControlStates();
    labelDetected = link().detected();
    ++refreshes;
  }
  void ApplyGenStateToControls() override { ++applies; }

 private:
  panel_test::RecordingView& view_;
};

// What a report exchange came to: nothing when it worked, otherwise its problem.
inline std::optional<LinkProblem> problemOf(const base::Result<void, LinkProblem>& result) {
  if (result) {
    return std::nullopt;
  }
  return result.problem();
}

class LinkFixture : public ::testing::Test {
 public:
  // Builds the window stand-in; devices plugged before are found by the initial rescan.
  void createWindow() {
    auto loop = std::make_unique<hid::test::ManualEventLoop>();
    loop_ = loop.get();
    auto backend = std::make_unique<SimulatedBackend>();
    sim_ = backend.get();
    for (auto& [name, profile] : beforeStart_) {
      ids_[name] = sim_->plug(profile);
    }
    view_.processMessages = [this] { loop_->runPending(); };
    window_ = std::make_unique<FakeWindow>(view_, std::move(loop), std::move(backend));
    window_->FormCreate();
  }

  GeneratorLink& link() { return window_->link(); }
  FollowDevicesBinding& binding() { return window_->binding(); }

  // What showing the window does: the pump runs the initial rescan, then a rebinding pass and a
  // device-change pass.
  void showWindow() {
    binding().Hid_Reset(true);
    binding().HidCtl1DeviceChange();
  }

  void start() {
    createWindow();
    showWindow();
  }

  void plugBeforeStart(const std::string& name, SimulatedBackend::DeviceProfile profile) {
    beforeStart_.emplace_back(name, std::move(profile));
  }

  // A plug or unplug while running: the system reports it and the controller rescans.
  void plug(const std::string& name, SimulatedBackend::DeviceProfile profile) {
    ids_[name] = sim_->plug(std::move(profile));
    link().rescan();
  }
  void unplug(const std::string& name) {
    sim_->unplug(ids_.at(name));
    link().rescan();
  }

  hid::HidDevice* deviceNamed(const std::string& name) {
    const std::string instance = sim_->instanceIdOf(ids_.at(name));
    for (std::size_t i = 0; i < link().controller().deviceCount(); ++i) {
      if (link().controller().deviceAt(i)->instanceId() == instance) {
        return link().controller().deviceAt(i);
      }
    }
    return nullptr;
  }

  std::string boundName() {
    for (auto& [name, id] : ids_) {
      if (link().boundDevice() != nullptr && deviceNamed(name) == link().boundDevice()) {
        return name;
      }
    }
    return link().boundDevice() == nullptr ? "-" : "?";
  }

  // The names of the checked-out devices, in name order, e.g. "G1 G2".
  std::string checkedOutNames() {
    std::string names;
    for (auto& [name, id] : ids_) {
      hid::HidDevice* device = deviceNamed(name);
      if (device != nullptr && device->IsCheckedOut()) {
        names += (names.empty() ? "" : " ") + name;
      }
    }
    return names;
  }

  std::vector<std::pair<std::string, SimulatedBackend::DeviceProfile>> beforeStart_;
  std::map<std::string, SimulatedBackend::DeviceId> ids_;
  hid::test::ManualEventLoop* loop_ = nullptr;
  SimulatedBackend* sim_ = nullptr;
  panel_test::RecordingView view_;
  std::unique_ptr<FakeWindow> window_;
};

}  // namespace link_test
