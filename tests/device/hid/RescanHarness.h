// A controller whose notifications are written down as text ("arrival d0", "change"), devices
// named by the order in which the test plugged them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidDeviceController.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/device/hid/TestDevices.h"

namespace hid::test {

class RescanHarness {
 public:
  explicit RescanHarness(int devicesAtStart, bool withChangeSource = false) {
    auto backend = std::make_unique<SimulatedBackend>();
    simHandle = backend->sharedHandle();
    sim = simHandle.get();
    auto changes = withChangeSource ? sim->makeChangeSource() : nullptr;
    for (int i = 0; i < devicesAtStart; ++i) {
      plug();
    }
    controller =
        std::make_unique<HidDeviceController>(std::move(backend), loop, std::move(changes));
    controller->OnArrival = [this](HidDevice& dev) { events.push_back("arrival " + name(dev)); };
    controller->OnDeviceUnplug = [this](HidDevice& dev) {
      events.push_back("unplug " + name(dev));
    };
    controller->OnRemoval = [this](HidDevice& dev) { events.push_back("removal " + name(dev)); };
    controller->OnDeviceChange = [this] { events.push_back("change"); };
  }

  std::size_t plug(SimulatedBackend::DeviceProfile profile = deviceProfile(TestVendorId,
                                                                           TestProductId)) {
    ids.push_back(sim->plug(std::move(profile)));
    return ids.size() - 1;
  }
  void unplug(std::size_t index) { sim->unplug(ids[index]); }

  // "d<index>", the order in which the test plugged the device.
  std::string name(const HidDevice& dev) const {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (sim->instanceIdOf(ids[i]) == dev.instanceId() &&
          sim->instanceTagOf(ids[i]) == dev.instanceTag()) {
        return "d" + std::to_string(i);
      }
    }
    return "unknown";
  }

  HidDevice* device(std::size_t index) const {
    const std::string instance = sim->instanceIdOf(ids[index]);
    const std::string tag = sim->instanceTagOf(ids[index]);
    for (std::size_t i = 0; i < controller->deviceCount(); ++i) {
      if (controller->deviceAt(i)->instanceId() == instance &&
          controller->deviceAt(i)->instanceTag() == tag) {
        return controller->deviceAt(i);
      }
    }
    return nullptr;
  }

  // The controller's list as names, gone devices marked.
  std::vector<std::string> list() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < controller->deviceCount(); ++i) {
      const HidDevice& dev = *controller->deviceAt(i);
      names.push_back(name(dev) + (dev.IsPluggedIn() ? "" : " gone"));
    }
    return names;
  }

  ManualEventLoop loop;
  // Outlives the controller, which owns the backend it was given.
  std::unique_ptr<SimulatedBackend> simHandle;
  SimulatedBackend* sim = nullptr;
  std::vector<SimulatedBackend::DeviceId> ids;
  std::vector<std::string> events;
  std::unique_ptr<HidDeviceController> controller;
};

}  // namespace hid::test
