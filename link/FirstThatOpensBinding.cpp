#include "link/FirstThatOpensBinding.h"

#include <algorithm>
#include <utility>

#include "device/hid/WideText.h"
#include "link/GeneratorOpenFailureText.h"

FirstThatOpensBinding::FirstThatOpensBinding(GeneratorLink& link, GeneratorChoice choice)
    : link_(link), choice_(std::move(choice)) {
  GeneratorLink::Events& events = link_.events;
  link_.HidCtl1.OnArrival = [this, &events](hid::HidDevice& device) {
    if (!takes(device)) {
      return;
    }
    candidates_.push_back(&device);
    if (!started_) {
      return;  // present at start: not a plug
    }
    if (events.Plug) {
      events.Plug(device.instanceId(), hid::utf8FromUtf16(device.ProductName()));
    }
    if (bindOnArrival_ && link_.MyHidDev == nullptr && tryBind(device) && events.Bound) {
      events.Bound(boundNode_);
    }
  };
  link_.HidCtl1.OnDeviceUnplug = [this, &events](hid::HidDevice& device) {
    const auto found = std::find(candidates_.begin(), candidates_.end(), &device);
    if (found == candidates_.end()) {
      return;
    }
    candidates_.erase(found);
    const std::string node = device.instanceId();
    if (&device == link_.MyHidDev) {
      release();
      lost_ = true;
    }
    if (events.Unplug) {
      events.Unplug(node);
    }
  };
}

FirstThatOpensBinding::~FirstThatOpensBinding() {
  // The program that holds the link is partly gone by now: a report handed over while the device
  // is released must not reach it.
  link_.events = {};
  link_.HidCtl1.OnArrival = nullptr;
  link_.HidCtl1.OnDeviceUnplug = nullptr;
  release();
}

bool FirstThatOpensBinding::takes(hid::HidDevice& device) {
  if (choice_.devicePath) {
    return choice_.admits(device);
  }
  // The identity check first: a serial number is read only from a device with the generator's
  // IDs and product word.
  return link_.IsGeneratorDevice(device) && choice_.admits(device);
}

base::Result<void, BindProblem> FirstThatOpensBinding::bind() {
  if (link_.events.ProcessMessages) {
    link_.events.ProcessMessages();  // the controller's first rescan, with its arrivals
  }
  started_ = true;
  for (hid::HidDevice* device : candidates_) {
    if (tryBind(*device)) {
      return {};
    }
  }
  if (!problems_.empty()) {
    return base::fail(BindProblem{problems_.front()});
  }
  return base::fail(BindProblem{choice_.noneFoundText()});
}

bool FirstThatOpensBinding::tryBind(hid::HidDevice& device) {
  // One open: the check-out's own, which keeps why it failed.
  if (!device.CheckOut()) {
    if (device.openFailure()) {
      problems_.push_back("cannot open " + device.instanceId() + ": " +
                          generatorOpenProblemText(device.instanceId(), *device.openFailure()));
    }
    return false;
  }
  link_.MyHidDev = &device;
  link_.bHidDetected = true;
  boundNode_ = device.instanceId();
  lost_ = false;
  return true;
}

void FirstThatOpensBinding::release() {
  if (link_.MyHidDev != nullptr) {
    link_.HidCtl1.CheckIn(link_.MyHidDev);
  }
  link_.bHidDetected = false;
}
