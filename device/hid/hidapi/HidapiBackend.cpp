#include "device/hid/hidapi/HidapiBackend.h"

#include <hidapi.h>

#include <mutex>

#include "device/hid/ReportDescriptor.h"
#include "device/hid/hidapi/HidapiConnection.h"
#include "device/hid/hidapi/OsHidAccess.h"

namespace hid {

namespace {

// What a refused open says where the system gives no reason of its own.
const OpenFailure UnexplainedOpenFailure{false, 0, "the device could not be opened"};

void ensureHidapiReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    os::prepareHidapi();
    hid_init();
  });
}

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() { ensureHidapiReady(); }

  std::vector<BackendDeviceInfo> listDevices() override {
    std::vector<BackendDeviceInfo> devices;
    for (os::ListedHidDevice& device : os::listHidDevices()) {
      devices.push_back(BackendDeviceInfo{std::move(device.path), device.vendorId, device.productId,
                                          std::move(device.instanceTag)});
    }
    return devices;
  }

  OpenResult open(const std::string& instanceId) override {
    std::unique_ptr<ReportSource> source = openHidapiReportSource(instanceId);
    std::unique_ptr<ReportSink> sink = source ? os::openReportSink(instanceId) : nullptr;
    if (!source || !sink) {
      // hidapi's errno may be overwritten by then, so the system is asked again for its reason;
      // a device that opens now (its rights changed in between) leaves none.
      return {nullptr, os::readWriteAccessFailure(instanceId).value_or(UnexplainedOpenFailure)};
    }
    // Unknown report-ID use is taken as none: devices with a single report type, like the
    // generator, rarely number their reports.
    const std::optional<ReportLayout> layout = os::readReportLayout(instanceId);
    // Without a handle for GET_REPORT the connection still reads and writes; a front end that
    // asks for the state then waits for the device's own report.
    return {std::make_unique<HidapiConnection>(std::move(source), layout && layout->usesReportIds,
                                               std::move(sink), WriteTimeout,
                                               openHidapiReportRequester(instanceId)),
            {}};
  }

  std::optional<std::u16string> productString(const std::string& instanceId) override {
    // Read from the system's records (sysfs), without opening the device, so it works for devices
    // the user may not open; and not from a fresh listing, which leaves a device out while udev
    // works on it again after an access change, exactly when a generator that could not be
    // opened becomes one that can (the panel then held it without taking it for a generator).
    // hidapi would read the same records, and its hid_get_product_string dereferences a null
    // name when the device goes while it reads (seen as a crash of the panel in the VM storm
    // under ASan). Where there is none, the device has none or has gone; the next rebinding pass
    // reads the string again.
    return os::readProductString(instanceId);
  }

  // From sysfs as well, for the same reasons.
  std::optional<std::u16string> serialNumberString(const std::string& instanceId) override {
    return os::readSerialNumberString(instanceId);
  }

  HidCaps caps(const std::string& instanceId) override {
    const std::optional<ReportLayout> layout = os::readReportLayout(instanceId);
    return layout ? layout->caps : HidCaps{};
  }
};

}  // namespace

std::unique_ptr<HidBackend> makeHidapiBackend() {
  return std::make_unique<HidapiBackend>();
}

std::vector<std::string> listHidapiDevicePaths() {
  ensureHidapiReady();
  std::vector<std::string> paths;
  for (BackendDeviceInfo& device : HidapiBackend().listDevices()) {
    paths.push_back(std::move(device.instanceId));
  }
  return paths;
}

}  // namespace hid
