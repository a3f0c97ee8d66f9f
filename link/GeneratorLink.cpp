// The link's construction, its identity check and how its handlers are run.
#include "link/GeneratorLink.h"

#include <stdexcept>
#include <utility>

#include "protocol/GeneratorIdentity.h"

namespace {

// Whoever builds the link chooses where its devices come from; there is no default to fall back
// on, and a missing backend would only surface at the first rescan.
std::unique_ptr<hid::HidBackend> required(std::unique_ptr<hid::HidBackend> backend) {
  if (!backend) {
    throw std::invalid_argument("GeneratorLink: no HID backend given");
  }
  return backend;
}

}  // namespace

GeneratorLink::GeneratorLink(hid::EventLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                             std::unique_ptr<hid::DeviceChangeSource> changes, BindingRule rule,
                             std::optional<std::string> devicePath)
    : HidCtl1(required(std::move(backend)), loop, std::move(changes)),
      rule_(rule),
      devicePath_(std::move(devicePath)) {
  HidCtl1.OnDeviceData = deviceDataHandler();
  HidCtl1.OnDeviceDataError = [this](hid::HidDevice& d, std::uint32_t error) {
    runHandler([&] { HidCtl1DeviceDataError(d, error); });
  };
  if (rule_ == BindingRule::FollowDevices) {
    followDevices();
  } else {
    firstThatOpens();
  }
}

GeneratorLink::~GeneratorLink() {
  // The program that holds the link is partly gone by now (its members declared after the link
  // are): a report handed over while the device is released, or anything else said on the way
  // out, must not reach it.
  events = {};
  if (rule_ == BindingRule::FirstThatOpens) {
    release();
  }
}

void GeneratorLink::runHandler(const std::function<void()>& handler) {
  if (events.RunHandler) {
    events.RunHandler(handler);
  } else {
    handler();
  }
}

hid::DataHandler GeneratorLink::deviceDataHandler() {
  return [this](hid::HidDevice& d, std::uint8_t reportId, const std::uint8_t* data,
                std::uint16_t size) {
    runHandler([&] { HidCtl1DeviceData(d, reportId, data, size); });
  };
}

bool GeneratorLink::IsGeneratorDevice(hid::HidDevice& HidDev) {
  if (devicePath_) {
    return HidDev.instanceId() == *devicePath_;
  }
  // The IDs first: the product string is read from the device only for a device that has them.
  if (!HasGeneratorIds(HidDev.Attributes().VendorID, HidDev.Attributes().ProductID)) {
    return false;
  }
  return ProductNameHasGeneratorTag(HidDev.ProductName());
}
