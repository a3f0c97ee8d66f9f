// The binding of a program that binds one generator once: the first that opens, or the device
// it was told to use; plug and unplug are reported as they happen.
#include <algorithm>

#include "device/hid/HidDevice.h"
#include "device/hid/WideText.h"
#include "link/GeneratorLink.h"
#include "link/GeneratorOpenFailureText.h"

void GeneratorLink::firstThatOpens() {
  HidCtl1.OnArrival = [this](hid::HidDevice& device) {
    if (!IsGeneratorDevice(device)) {
      return;
    }
    candidates_.push_back(&device);
    if (!started_) {
      return;  // present at start: not a plug
    }
    if (events.Plug) {
      events.Plug(device.instanceId(), hid::utf8FromUtf16(device.ProductName()));
    }
    if (bindOnArrival && MyHidDev == nullptr && tryBind(device) && events.Bound) {
      events.Bound(boundNode_);
    }
  };
  HidCtl1.OnDeviceUnplug = [this](hid::HidDevice& device) {
    const auto found = std::find(candidates_.begin(), candidates_.end(), &device);
    if (found == candidates_.end()) {
      return;
    }
    candidates_.erase(found);
    const std::string node = device.instanceId();
    if (&device == MyHidDev) {
      release();
      lost_ = true;
    }
    if (events.Unplug) {
      events.Unplug(node);
    }
  };
}

std::optional<std::string> GeneratorLink::bind() {
  if (events.ProcessMessages) {
    events.ProcessMessages();  // the controller's first rescan, with its arrivals
  }
  started_ = true;
  for (hid::HidDevice* device : candidates_) {
    if (tryBind(*device)) {
      return std::nullopt;
    }
  }
  if (!problems_.empty()) {
    return problems_.front();
  }
  if (devicePath_) {
    return "no HID device " + *devicePath_;
  }
  return "no generator found";
}

bool GeneratorLink::tryBind(hid::HidDevice& device) {
  // One open: the check-out's own, which keeps why it failed.
  if (!device.CheckOut()) {
    if (device.openFailure()) {
      problems_.push_back("cannot open " + device.instanceId() + ": " +
                          generatorOpenProblemText(device.instanceId(), *device.openFailure()));
    }
    return false;
  }
  MyHidDev = &device;
  bHidDetected = true;
  boundNode_ = device.instanceId();
  lost_ = false;
  return true;
}

void GeneratorLink::release() {
  if (MyHidDev != nullptr) {
    HidCtl1.CheckIn(MyHidDev);
  }
  bHidDetected = false;
}
