#include "link/FollowDevicesBinding.h"

#include <utility>

#include "protocol/GeneratorIdentity.h"

FollowDevicesBinding::FollowDevicesBinding(GeneratorLink& link, GeneratorChoice choice)
    : link_(link), choice_(std::move(choice)) {
  hid::HidDeviceController& HidCtl1 = link_.HidCtl1;
  HidCtl1.OnArrival = [this](hid::HidDevice& d) { link_.runHandler([&] { HidCtl1Arrival(d); }); };
  HidCtl1.OnEnumerate = [this](hid::HidDevice& d, std::int32_t idx) {
    bool result = true;
    link_.runHandler([&] { result = HidCtl1Enumerate(d, idx); });
    return result;
  };
  HidCtl1.OnDeviceChange = [this] { link_.runHandler([&] { HidCtl1DeviceChange(); }); };
  HidCtl1.OnDeviceUnplug = [this](hid::HidDevice& d) {
    link_.runHandler([&] { HidCtl1DeviceUnplug(d); });
  };
  HidCtl1.OnRemoval = [this](hid::HidDevice& d) { link_.runHandler([&] { HidCtl1Removal(d); }); };
}

FollowDevicesBinding::~FollowDevicesBinding() {
  // The link outlives the binding by a moment: no notification may reach a binding that is gone.
  hid::HidDeviceController& HidCtl1 = link_.HidCtl1;
  HidCtl1.OnArrival = nullptr;
  HidCtl1.OnEnumerate = nullptr;
  HidCtl1.OnDeviceChange = nullptr;
  HidCtl1.OnDeviceUnplug = nullptr;
  HidCtl1.OnRemoval = nullptr;
}

void FollowDevicesBinding::updateControlStates() {
  if (link_.events.UpdateControlStates) {
    link_.events.UpdateControlStates();
  }
}

// A generator whose node the user may not open for reading and writing counts as no generator:
// bound, it would show as detected while nothing reaches it. Trying is checking it out, which the
// handlers' own check-out steps then find done; a generator that opens later (its access granted,
// re-plugged) is taken by the next arrival or rebinding pass.
bool FollowDevicesBinding::checkOutGenerator(hid::HidDevice& HidDev) {
  return HidDev.IsCheckedOut() || HidDev.CheckOut();
}

// The identity check first: a serial number is read only from a device with the generator's IDs
// and product word.
bool FollowDevicesBinding::isChosenGenerator(hid::HidDevice& HidDev) {
  return link_.IsGeneratorDevice(HidDev) && choice_.admits(HidDev);
}

// The check-out by IDs alone, among the devices the choice admits: without a choice, the
// controller's own; with one, a device of another serial number is never opened.
bool FollowDevicesBinding::checkOutByIds(hid::HidDevice*& HidDev) {
  hid::HidDeviceController& HidCtl1 = link_.HidCtl1;
  if (!choice_.devicePath && !choice_.serialNumber) {
    return HidCtl1.CheckOutByID(HidDev, GenVendorId, GenProductId);
  }
  HidDev = nullptr;
  for (std::size_t i = 0; i < HidCtl1.deviceCount(); ++i) {
    hid::HidDevice& device = *HidCtl1.deviceAt(i);
    if (HasGeneratorIds(device.Attributes().VendorID, device.Attributes().ProductID) &&
        device.IsPluggedIn() && !device.IsCheckedOut() && choice_.admits(device) &&
        device.CheckOut()) {
      HidDev = &device;
      return true;
    }
  }
  return false;
}

void FollowDevicesBinding::HidCtl1Arrival(hid::HidDevice& HidDev) {
  hid::HidDevice*& MyHidDev = link_.MyHidDev;
  if (isChosenGenerator(HidDev) && checkOutGenerator(HidDev)) {
    // Takes the first free device with the generator's IDs: the arriving one, or a free ID-only
    // device listed before it, which then stays checked out.
    checkOutByIds(MyHidDev);
    MyHidDev = &HidDev;
    HidDev.CheckOut();
    MyHidDev->SetOnData(link_.deviceDataHandler());
  }
  if (MyHidDev == nullptr) {
    // The fallback by IDs alone.
    checkOutByIds(MyHidDev);
  }
  link_.bHidDetected = MyHidDev != nullptr;
  Hid_Reset(false);
}

void FollowDevicesBinding::releaseGoneUnboundDevice(hid::HidDevice& HidDev) {
  // A checked-out device that nothing is bound to would otherwise keep its input thread polling
  // a device that has gone, and fill the status bar with read errors until the window closes.
  if (&HidDev == link_.MyHidDev || !HidDev.IsCheckedOut() || HidDev.IsPluggedIn()) {
    return;
  }
  hid::HidDevice* gone = &HidDev;
  link_.HidCtl1.CheckIn(gone);
}

// The unplug and removal handlers alike: the bound device, once gone, is released. The
// notified device is not looked at: another device's notification changes nothing here.
void FollowDevicesBinding::releaseBoundDeviceIfGone() {
  if (link_.MyHidDev == nullptr || link_.MyHidDev->IsPluggedIn()) {
    return;
  }
  link_.HidCtl1.CheckIn(link_.MyHidDev);
  link_.bHidDetected = false;
  updateControlStates();
}

void FollowDevicesBinding::HidCtl1DeviceUnplug(hid::HidDevice& HidDev) {
  releaseGoneUnboundDevice(HidDev);
  releaseBoundDeviceIfGone();
}

void FollowDevicesBinding::HidCtl1Removal(hid::HidDevice& /*HidDev*/) {
  releaseBoundDeviceIfGone();
}

void FollowDevicesBinding::HidCtl1DeviceChange() {
  hid::HidDevice*& MyHidDev = link_.MyHidDev;
  if (MyHidDev != nullptr && !MyHidDev->IsPluggedIn()) {
    link_.HidCtl1.CheckIn(MyHidDev);
  }
  if (MyHidDev == nullptr) {
    checkOutByIds(MyHidDev);
  }
  // The rebinding pass below decides the binding; a device the fallback took stays checked out.
  MyHidDev = nullptr;
  Hid_Reset(false);
  // A generator counts as detected only while one is bound: otherwise the window would say
  // "détecté" with its controls enabled while nothing the user changes reaches a device.
  if (MyHidDev == nullptr && link_.bHidDetected) {
    link_.bHidDetected = false;
    updateControlStates();
  }
  tellWhyNoGeneratorIsTaken();
}

bool FollowDevicesBinding::HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx) {
  if (isChosenGenerator(HidDev) && checkOutGenerator(HidDev)) {
    // Idx is HidDev's own position: this checks it out when it is free, and leaves MyHidDev none
    // when it already is checked out.
    link_.HidCtl1.CheckOutByIndex(link_.MyHidDev, Idx);
    link_.MyHidDev = &HidDev;
    HidDev.CheckOut();
    link_.bHidDetected = true;
  }
  updateControlStates();
  return true;
}

void FollowDevicesBinding::Hid_Reset(bool bPM) {
  if (bPM && link_.events.ProcessMessages) {
    link_.events.ProcessMessages();
  }
  link_.HidCtl1.Enumerate();
  updateControlStates();
  // Within a rescan the binding is still moving; its device-change notification tells where it
  // settled.
  if (!link_.HidCtl1.isRescanning()) {
    tellWhyNoGeneratorIsTaken();
  }
}

hid::HidDevice* FollowDevicesBinding::firstUnopenableGenerator() {
  for (std::size_t i = 0; i < link_.HidCtl1.deviceCount(); ++i) {
    hid::HidDevice& device = *link_.HidCtl1.deviceAt(i);
    if (device.IsPluggedIn() && !device.IsCheckedOut() && device.openFailure() &&
        isChosenGenerator(device)) {
      return &device;
    }
  }
  return nullptr;
}

// Only while nothing is bound: with several generators, one that opened is taken and the others
// go unmentioned.
void FollowDevicesBinding::tellWhyNoGeneratorIsTaken() {
  if (link_.events.GeneratorRefused) {
    link_.events.GeneratorRefused(link_.MyHidDev == nullptr ? firstUnopenableGenerator() : nullptr);
  }
}
