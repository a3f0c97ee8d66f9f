// The real Win32 window over simulated HID devices that the test keeps a handle on: it plugs them,
// looks at what the window wrote to each, and has a device send input reports through the real
// input thread, the hand-over and the window's event loop. The test's thread is the window's.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "panel/PanelView.h"
#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"
#include "tests/win32/UserActions.h"
#include "win32/frmMain.h"

using hid::SimulatedBackend;
using DeviceId = SimulatedBackend::DeviceId;
using Report = std::vector<std::uint8_t>;

inline SimulatedBackend::DeviceProfile generatorProfile() {
  SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = GeneratorProductName(u" DDS");
  return profile;
}

struct GenSettings {
  bool enabled = true;
  std::uint16_t ctrlWord = cwSine;
  double freqHz = 1000.0;
};

// The 65-byte control report a generator should receive for these settings, laid out by the
// report layout's own functions.
inline Report expectedReport(const GenSettings& gen1, const GenSettings& gen2 = {}) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), GenBlockFor(gen1.enabled, gen1.ctrlWord, gen1.freqHz));
  WriteGenBlock(GenBlockOfReport(report, 2), GenBlockFor(gen2.enabled, gen2.ctrlWord, gen2.freqHz));
  return Report(report.begin(), report.end());
}

// An input report as the generator sends it: its settings at the output report's offsets.
inline Report inputReport(int gen, std::uint16_t ctrlWord, std::uint32_t dwFreq) {
  TReportBuffer report{};
  GenBlockFields fields;
  fields.ctrlWord = ctrlWord;
  fields.dwFreq = dwFreq;
  WriteGenBlock(GenBlockOfReport(report, gen), fields);
  return Report(report.begin(), report.end());
}

inline std::string hexBytes(const Report& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += (text.empty() ? "" : " ") + std::string(digits);
  }
  return text;
}

inline std::vector<std::string> hexReports(const std::vector<Report>& reports) {
  std::vector<std::string> texts;
  for (const Report& report : reports) {
    texts.push_back(hexBytes(report));
  }
  return texts;
}

// The fourteen generator controls in ControlIndex order.
inline std::array<panel::ControlId, panel::GeneratorControlCount> allGeneratorControls() {
  std::array<panel::ControlId, panel::GeneratorControlCount> all{};
  for (std::uint8_t gen = 1; gen <= 2; ++gen) {
    for (const panel::Role role : panel::AllRoles) {
      all[panel::ControlIndex({gen, role})] = {gen, role};
    }
  }
  return all;
}

class LinkedWindow {
 public:
  LinkedWindow() = default;
  LinkedWindow(const LinkedWindow&) = delete;
  LinkedWindow& operator=(const LinkedWindow&) = delete;

  // Builds the window over the devices plugged so far and shows it: its first showing binds what
  // it finds. Without change reports, only the window's own rescans see later plugs.
  TfmMain& start(bool withChangeReports = true, const TfmMain::CoreFactory& makeCore = {}) {
    window_ = std::make_unique<TfmMain>(devices_.sharedHandle(),
                                        withChangeReports ? devices_.makeChangeSource() : nullptr,
                                        makeCore);
    window_->Show();
    processPendingMessages();
    return *window_;
  }

  TfmMain& window() { return *window_; }
  SimulatedBackend& devices() { return devices_; }

  DeviceId plugBeforeStart(SimulatedBackend::DeviceProfile profile = generatorProfile()) {
    return devices_.plug(std::move(profile));
  }

  // While running: returns once the window has bound the device.
  DeviceId plug(SimulatedBackend::DeviceProfile profile = generatorProfile()) {
    const DeviceId id = devices_.plug(std::move(profile));
    EXPECT_TRUE(pumpUntil([&] { return isBound(id); })) << "the window never bound the device";
    return id;
  }

  // While running: returns once the window has let the device go.
  void unplug(DeviceId id) {
    devices_.unplug(id);
    EXPECT_TRUE(pumpUntil([&] { return !isBound(id); })) << "the window kept the gone device";
  }

  bool isBound(DeviceId id) {
    const GeneratorLink& link = window_->core().link();
    return link.boundDevice() != nullptr &&
           link.boundDevice()->instanceId() == devices_.instanceIdOf(id);
  }

  std::vector<Report> writesTo(DeviceId id) const { return devices_.writesTo(id); }

  // The device sends an input report; this returns once the window has handled it. The input
  // thread asks for the next report only after the hand-over of the last one has returned.
  void deliver(DeviceId id, Report report) {
    devices_.pushReport(id, std::move(report));
    ASSERT_TRUE(pumpUntil([&] { return devices_.pendingReports(id) == 0; }))
        << "the device's input thread never read the report";
    const std::size_t requests = devices_.readRequests(id);
    ASSERT_TRUE(pumpUntil([&] { return devices_.readRequests(id) > requests; }))
        << "the report's hand-over never returned";
  }

 private:
  // Declared first: the window, and the controller in it, go before the devices.
  SimulatedBackend devices_;
  std::unique_ptr<TfmMain> window_;
};
