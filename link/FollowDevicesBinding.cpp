// The window's binding: finding the generator among the HID devices, binding it and releasing it
// as devices come and go.
#include "device/hid/HidDevice.h"
#include "link/GeneratorLink.h"
#include "protocol/GeneratorIdentity.h"

void GeneratorLink::followDevices() {
  HidCtl1.OnArrival = [this](hid::HidDevice& d) { runHandler([&] { HidCtl1Arrival(d); }); };
  HidCtl1.OnEnumerate = [this](hid::HidDevice& d, std::int32_t idx) {
    bool result = true;
    runHandler([&] { result = HidCtl1Enumerate(d, idx); });
    return result;
  };
  HidCtl1.OnDeviceChange = [this] { runHandler([&] { HidCtl1DeviceChange(); }); };
  HidCtl1.OnDeviceUnplug = [this](hid::HidDevice& d) {
    runHandler([&] { HidCtl1DeviceUnplug(d); });
  };
  HidCtl1.OnRemoval = [this](hid::HidDevice& d) { runHandler([&] { HidCtl1Removal(d); }); };
}

// A generator whose node the user may not open for reading and writing counts as no generator:
// bound, it would show as detected while nothing reaches it. Trying is checking it out, which the
// handlers' own check-out steps then find done; a generator that opens later (its access granted,
// re-plugged) is taken by the next arrival or rebinding pass.
bool GeneratorLink::checkOutGenerator(hid::HidDevice& HidDev) {
  return HidDev.IsCheckedOut() || HidDev.CheckOut();
}

void GeneratorLink::HidCtl1Arrival(hid::HidDevice& HidDev) {
  if (IsGeneratorDevice(HidDev) && checkOutGenerator(HidDev)) {
    // Takes the first free device with the generator's IDs: the arriving one, or a free ID-only
    // device listed before it, which then stays checked out.
    HidCtl1.CheckOutByID(MyHidDev, GenVendorId, GenProductId);
    MyHidDev = &HidDev;
    HidDev.CheckOut();
    MyHidDev->SetOnData(deviceDataHandler());
  }
  if (MyHidDev == nullptr) {
    // The fallback by IDs alone.
    HidCtl1.CheckOutByID(MyHidDev, GenVendorId, GenProductId);
  }
  bHidDetected = MyHidDev != nullptr;
  Hid_Reset(false);
}

void GeneratorLink::releaseGoneUnboundDevice(hid::HidDevice& HidDev) {
  // A checked-out device that nothing is bound to would otherwise keep its input thread polling
  // a device that has gone, and fill the status bar with read errors until the window closes.
  if (&HidDev == MyHidDev || !HidDev.IsCheckedOut() || HidDev.IsPluggedIn()) {
    return;
  }
  hid::HidDevice* gone = &HidDev;
  HidCtl1.CheckIn(gone);
}

// The unplug and removal handlers alike: the bound device, once gone, is released. The
// notified device is not looked at: another device's notification changes nothing here.
void GeneratorLink::releaseBoundDeviceIfGone() {
  if (MyHidDev == nullptr || MyHidDev->IsPluggedIn()) {
    return;
  }
  HidCtl1.CheckIn(MyHidDev);
  bHidDetected = false;
  if (events.UpdateControlStates) {
    events.UpdateControlStates();
  }
}

void GeneratorLink::HidCtl1DeviceUnplug(hid::HidDevice& HidDev) {
  releaseGoneUnboundDevice(HidDev);
  releaseBoundDeviceIfGone();
}

void GeneratorLink::HidCtl1Removal(hid::HidDevice& /*HidDev*/) {
  releaseBoundDeviceIfGone();
}

void GeneratorLink::HidCtl1DeviceChange() {
  if (MyHidDev != nullptr && !MyHidDev->IsPluggedIn()) {
    HidCtl1.CheckIn(MyHidDev);
  }
  if (MyHidDev == nullptr) {
    HidCtl1.CheckOutByID(MyHidDev, GenVendorId, GenProductId);
  }
  // The rebinding pass below decides the binding; a device the fallback took stays checked out.
  MyHidDev = nullptr;
  Hid_Reset(false);
  // A generator counts as detected only while one is bound: otherwise the window would say
  // "détecté" with its controls enabled while nothing the user changes reaches a device.
  if (MyHidDev == nullptr && bHidDetected) {
    bHidDetected = false;
    if (events.UpdateControlStates) {
      events.UpdateControlStates();
    }
  }
  tellWhyNoGeneratorIsTaken();
}

bool GeneratorLink::HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx) {
  if (IsGeneratorDevice(HidDev) && checkOutGenerator(HidDev)) {
    // Idx is HidDev's own position: this checks it out when it is free, and leaves MyHidDev none
    // when it already is checked out.
    HidCtl1.CheckOutByIndex(MyHidDev, Idx);
    MyHidDev = &HidDev;
    HidDev.CheckOut();
    bHidDetected = true;
  }
  if (events.UpdateControlStates) {
    events.UpdateControlStates();
  }
  return true;
}

void GeneratorLink::Hid_Reset(bool bPM) {
  if (bPM && events.ProcessMessages) {
    events.ProcessMessages();
  }
  HidCtl1.Enumerate();
  if (events.UpdateControlStates) {
    events.UpdateControlStates();
  }
  // Within a rescan the binding is still moving; its device-change notification tells where it
  // settled.
  if (!HidCtl1.isRescanning()) {
    tellWhyNoGeneratorIsTaken();
  }
}

hid::HidDevice* GeneratorLink::firstUnopenableGenerator() {
  for (std::size_t i = 0; i < HidCtl1.deviceCount(); ++i) {
    hid::HidDevice& device = *HidCtl1.deviceAt(i);
    if (device.IsPluggedIn() && !device.IsCheckedOut() && device.openFailure() &&
        IsGeneratorDevice(device)) {
      return &device;
    }
  }
  return nullptr;
}

// Only while nothing is bound: with several generators, one that opened is taken and the others
// go unmentioned.
void GeneratorLink::tellWhyNoGeneratorIsTaken() {
  if (events.GeneratorRefused) {
    events.GeneratorRefused(MyHidDev == nullptr ? firstUnopenableGenerator() : nullptr);
  }
}
