// The window's binding rule: finding the generator among the HID devices, binding it and
// releasing it as devices come and go. The handlers below (HidCtl1Arrival ... Hid_Reset) follow
// every plug and unplug, keep the last plugged-in generator of the list bound and keep the link's
// detection flag. The window and the SCPI daemon make one over their link, right after it. With a
// choice (the daemon's --serial), only the generators it admits are bound or opened; every other
// device is left as if it were not there.
#pragma once

#include <cstdint>

#include "device/hid/HidDevice.h"
#include "link/GeneratorChoice.h"
#include "link/GeneratorLink.h"

class FollowDevicesBinding {
 public:
  // Takes the controller's notifications of link; link must outlive the binding.
  explicit FollowDevicesBinding(GeneratorLink& link, GeneratorChoice choice = {});
  ~FollowDevicesBinding();
  FollowDevicesBinding(const FollowDevicesBinding&) = delete;
  FollowDevicesBinding& operator=(const FollowDevicesBinding&) = delete;

  // The handlers of the controller's notifications.
  void HidCtl1Arrival(hid::HidDevice& HidDev);
  void HidCtl1DeviceUnplug(hid::HidDevice& HidDev);
  void HidCtl1Removal(hid::HidDevice& HidDev);
  void HidCtl1DeviceChange();
  bool HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx);
  // The rebinding pass: pending messages first when bPM, then an enumeration and a refresh.
  void Hid_Reset(bool bPM);

 private:
  bool isChosenGenerator(hid::HidDevice& HidDev);
  bool checkOutByIds(hid::HidDevice*& HidDev);
  void releaseGoneUnboundDevice(hid::HidDevice& HidDev);
  void releaseBoundDeviceIfGone();
  bool checkOutGenerator(hid::HidDevice& HidDev);
  hid::HidDevice* firstUnopenableGenerator();
  void tellWhyNoGeneratorIsTaken();
  void updateControlStates();

  GeneratorLink& link_;
  const GeneratorChoice choice_;
};
