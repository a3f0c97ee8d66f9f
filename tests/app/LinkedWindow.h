// The real window over simulated HID devices that the test keeps a handle on: it plugs and
// unplugs them while the window runs, looks at what the window wrote to each, and has a device
// send input reports through the real input thread and hand-over.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FloatSpinEdit.h"
#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "link/GeneratorLink.h"
#include "tests/app/UserActions.h"
#include "tests/link/GeneratorProfiles.h"

using hid::SimulatedBackend;
using DeviceId = SimulatedBackend::DeviceId;
using Report = std::vector<std::uint8_t>;

// A bound on every wait, so that a fault fails the test instead of hanging it. It is never a
// check of how fast anything is.
inline constexpr int WatchdogMs = 10000;

// The two check boxes and the twelve waveform and value controls.
inline std::array<QWidget*, 14> generatorControls(const TfmMain& w) {
  return {w.cbGenEnabled1, w.rbWfSinus1,   w.rbWfTriangle1, w.rbWfSquare1, w.seFreq1,
          w.sePhase1,      w.seAmplitude1, w.cbGenEnabled2, w.rbWfSinus2,  w.rbWfTriangle2,
          w.rbWfSquare2,   w.seFreq2,      w.sePhase2,      w.seAmplitude2};
}

// Selects the field's whole text and types text over it, one key at a time, as a user does.
inline void typeOver(FloatSpinEdit* field, const QString& text) {
  QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
  QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field->lineEdit(), text);
}

class LinkedWindow {
 public:
  LinkedWindow() = default;
  LinkedWindow(const LinkedWindow&) = delete;
  LinkedWindow& operator=(const LinkedWindow&) = delete;

  // Builds the window over the devices plugged so far, with their change reports, and shows it:
  // its show handler binds what it finds. Window may be a test subclass of TfmMain.
  template <class Window = TfmMain>
  Window& start() {
    auto window = std::make_unique<Window>(devices_.sharedHandle(), devices_.makeChangeSource());
    Window& shown = *window;
    window_ = std::move(window);
    EXPECT_TRUE(showAndActivate(window_.get()));
    return shown;
  }

  TfmMain& window() { return *window_; }
  SimulatedBackend& devices() { return devices_; }

  // Before start(): the device is present when the window starts.
  DeviceId plugBeforeStart(SimulatedBackend::DeviceProfile profile) {
    return devices_.plug(std::move(profile));
  }

  // While running: the system reports the change, and this returns once the window's rescan has
  // listed the device.
  DeviceId plug(SimulatedBackend::DeviceProfile profile) {
    const DeviceId id = devices_.plug(std::move(profile));
    EXPECT_TRUE(QTest::qWaitFor([&] { return deviceFor(id) != nullptr; }, WatchdogMs))
        << "the window never listed the plugged device";
    return id;
  }

  // While running: returns once the window's rescan has found the device gone.
  void unplug(DeviceId id) {
    devices_.unplug(id);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const hid::HidDevice* device = deviceFor(id);
          return device == nullptr || !device->IsPluggedIn();
        },
        WatchdogMs))
        << "the window never saw the device go";
  }

  // The window's device object for a simulated device, or null when its list holds none.
  hid::HidDevice* deviceFor(DeviceId id) {
    const std::string instance = devices_.instanceIdOf(id);
    for (std::size_t i = 0; i < window_->link().controller().deviceCount(); ++i) {
      hid::HidDevice* device = window_->link().controller().deviceAt(i);
      if (device->instanceId() == instance) {
        return device;
      }
    }
    return nullptr;
  }

  bool isBound(DeviceId id) {
    return window_->link().boundDevice() != nullptr &&
           window_->link().boundDevice() == deviceFor(id);
  }

  std::vector<Report> writesTo(DeviceId id) const { return devices_.writesTo(id); }

  // The device sends an input report; this returns once the window's handler has finished with
  // it. The device's input thread asks for the next report only after the hand-over of the last
  // one has returned, so a new read request after the queue ran dry means it was handled.
  void deliver(DeviceId id, Report report) {
    devices_.pushReport(id, std::move(report));
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices_.pendingReports(id) == 0; }, WatchdogMs))
        << "the device's input thread never read the report";
    const std::size_t requests = devices_.readRequests(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices_.readRequests(id) > requests; }, WatchdogMs))
        << "the report's hand-over never returned";
  }

 private:
  // Declared first: the window, and the controller in it, go before the devices.
  SimulatedBackend devices_;
  std::unique_ptr<TfmMain> window_;
};
