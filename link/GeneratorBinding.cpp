// Finding the generator among the HID devices, binding it and releasing it as devices come and go.
#include <algorithm>
#include <stdexcept>

#include "device/hid/WideText.h"
#include "link/DeviceLink.h"
#include "link/GeneratorOpenFailureText.h"
#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"

namespace {

// Whoever builds the link chooses where its devices come from; there is no default to fall back
// on, and a missing backend would only surface at the first rescan.
std::unique_ptr<hid::HidBackend> required(std::unique_ptr<hid::HidBackend> backend) {
  if (!backend) {
    throw std::invalid_argument("TDeviceLink: no HID backend given");
  }
  return backend;
}

// Room for the whole line whatever the path and the system's text; the status bar fits it to its
// panel.
constexpr std::size_t StatusTextMaxUnits = 1024;

}  // namespace

TDeviceLink::TDeviceLink(std::unique_ptr<hid::EventLoop> loop,
                         std::unique_ptr<hid::HidBackend> backend,
                         std::unique_ptr<hid::DeviceChangeSource> changes)
    : loop_(std::move(loop)), HidCtl1(required(std::move(backend)), *loop_, std::move(changes)) {
  HidCtl1.OnArrival = [this](hid::HidDevice& d) { RunHandler([&] { HidCtl1Arrival(d); }); };
  HidCtl1.OnEnumerate = [this](hid::HidDevice& d, std::int32_t idx) {
    bool result = true;
    RunHandler([&] { result = HidCtl1Enumerate(d, idx); });
    return result;
  };
  HidCtl1.OnDeviceChange = [this] { RunHandler([&] { HidCtl1DeviceChange(); }); };
  HidCtl1.OnDeviceUnplug = [this](hid::HidDevice& d) {
    RunHandler([&] { HidCtl1DeviceUnplug(d); });
  };
  HidCtl1.OnRemoval = [this](hid::HidDevice& d) { RunHandler([&] { HidCtl1Removal(d); }); };
  HidCtl1.OnDeviceData = deviceDataHandler();
  HidCtl1.OnDeviceDataError = [this](hid::HidDevice& d, std::uint32_t error) {
    RunHandler([&] { HidCtl1DeviceDataError(d, error); });
  };
}

TDeviceLink::~TDeviceLink() = default;

hid::DataHandler TDeviceLink::deviceDataHandler() {
  return [this](hid::HidDevice& d, std::uint8_t reportId, const std::uint8_t* data,
                std::uint16_t size) {
    RunHandler([&] { HidCtl1DeviceData(d, reportId, data, size); });
  };
}

bool TDeviceLink::IsGeneratorDevice(hid::HidDevice& HidDev) {
  // The IDs first: the product string is read from the device only for a device that has them.
  if (!HasGeneratorIds(HidDev.Attributes().VendorID, HidDev.Attributes().ProductID)) {
    return false;
  }
  return ProductNameHasGeneratorTag(HidDev.ProductName());
}

// A generator whose node the user may not open for reading and writing counts as no generator:
// bound, it would show as detected while nothing reaches it. Trying is checking it out, which the
// handlers' own check-out steps then find done; a generator that opens later (its access granted,
// re-plugged) is taken by the next arrival or rebinding pass.
bool TDeviceLink::checkOutGenerator(hid::HidDevice& HidDev) {
  return HidDev.IsCheckedOut() || HidDev.CheckOut();
}

void TDeviceLink::HidCtl1Arrival(hid::HidDevice& HidDev) {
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

void TDeviceLink::releaseGoneUnboundDevice(hid::HidDevice& HidDev) {
  // A checked-out device that nothing is bound to would otherwise keep its input thread polling
  // a device that has gone, and fill the status bar with read errors until the window closes.
  if (&HidDev == MyHidDev || !HidDev.IsCheckedOut() || HidDev.IsPluggedIn()) {
    return;
  }
  hid::HidDevice* gone = &HidDev;
  HidCtl1.CheckIn(gone);
}

void TDeviceLink::HidCtl1DeviceUnplug(hid::HidDevice& HidDev) {
  releaseGoneUnboundDevice(HidDev);
  if (MyHidDev == nullptr || MyHidDev->IsPluggedIn()) {
    return;
  }
  HidCtl1.CheckIn(MyHidDev);
  bHidDetected = false;
  UpdateControlStates();
}

void TDeviceLink::HidCtl1Removal(hid::HidDevice& /*HidDev*/) {
  if (MyHidDev == nullptr || MyHidDev->IsPluggedIn()) {
    return;
  }
  HidCtl1.CheckIn(MyHidDev);
  bHidDetected = false;
  UpdateControlStates();
}

void TDeviceLink::HidCtl1DeviceChange() {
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
    UpdateControlStates();
  }
  showWhyNoGeneratorIsTaken();
}

bool TDeviceLink::HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx) {
  if (IsGeneratorDevice(HidDev) && checkOutGenerator(HidDev)) {
    // Idx is HidDev's own position: this checks it out when it is free, and leaves MyHidDev none
    // when it already is checked out.
    HidCtl1.CheckOutByIndex(MyHidDev, Idx);
    MyHidDev = &HidDev;
    HidDev.CheckOut();
    bHidDetected = true;
  }
  UpdateControlStates();
  return true;
}

void TDeviceLink::Hid_Reset(bool bPM) {
  if (bPM) {
    ProcessMessages();
  }
  HidCtl1.Enumerate();
  UpdateControlStates();
  // Within a rescan the binding is still moving; its device-change notification tells where it
  // settled.
  if (!HidCtl1.isRescanning()) {
    showWhyNoGeneratorIsTaken();
  }
}

hid::HidDevice* TDeviceLink::firstUnopenableGenerator() {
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
void TDeviceLink::showWhyNoGeneratorIsTaken() {
  std::u16string text;
  if (MyHidDev == nullptr) {
    if (hid::HidDevice* refused = firstUnopenableGenerator()) {
      text = hid::utf16FromUtf8(
          generatorOpenFailureText(refused->instanceId(), *refused->openFailure()),
          StatusTextMaxUnits);
    }
  }
  if (text == openFailureShown_) {
    return;
  }
  openFailureShown_ = text;
  ShowOpenFailure(text);
}
