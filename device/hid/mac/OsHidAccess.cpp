// macOS: hidapi's IOKit backend; report lengths from the descriptor that IOKit keeps for the
// device.
#include "device/hid/hidapi/OsHidAccess.h"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/hid/IOHIDKeys.h>
#include <hidapi_darwin.h>

#include <cerrno>
#include <charconv>
#include <string_view>

#include "device/hid/hidapi/HidapiListing.h"
#include "device/hid/hidapi/HidapiReportSink.h"

namespace hid::os {

namespace {

// hidapi names a device by its IORegistry entry ID.
constexpr std::string_view RegistryPathPrefix = "DevSrvsID:";

std::optional<std::uint64_t> registryEntryId(std::string_view path) {
  if (!path.starts_with(RegistryPathPrefix)) {
    return std::nullopt;
  }
  const std::string_view digits = path.substr(RegistryPathPrefix.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return id;
}

}  // namespace

// hidapi opens devices exclusively by default, which would keep the write handle from opening
// beside the read handle.
void prepareHidapi() {
  hid_darwin_set_open_exclusive(0);
}

std::vector<ListedHidDevice> listHidDevices() {
  return listHidDevicesWithHidapi();
}

std::optional<ReportLayout> readReportLayout(const std::string& path) {
  const auto id = registryEntryId(path);
  if (!id) {
    return std::nullopt;
  }
  // The matching dictionary is consumed by IOServiceGetMatchingService; MACH_PORT_NULL is the
  // default main port.
  const io_service_t service =
      IOServiceGetMatchingService(MACH_PORT_NULL, IORegistryEntryIDMatching(*id));
  if (service == IO_OBJECT_NULL) {
    return std::nullopt;
  }
  const CFTypeRef property = IORegistryEntryCreateCFProperty(
      service, CFSTR(kIOHIDReportDescriptorKey), kCFAllocatorDefault, 0);
  IOObjectRelease(service);
  if (property == nullptr) {
    return std::nullopt;
  }
  std::optional<ReportLayout> layout;
  if (CFGetTypeID(property) == CFDataGetTypeID()) {
    const auto descriptor = static_cast<CFDataRef>(property);
    layout = parseReportDescriptor(std::span(
        CFDataGetBytePtr(descriptor), static_cast<std::size_t>(CFDataGetLength(descriptor))));
  }
  CFRelease(property);
  return layout;
}

std::unique_ptr<ReportSink> openReportSink(const std::string& path) {
  return openHidapiReportSink(path);
}

// IOKit has no path to try; hidapi's open decides.
std::optional<OpenFailure> readWriteAccessFailure(const std::string& /*path*/) {
  return std::nullopt;
}

void clearSystemError() {
  errno = 0;
}

std::uint32_t lastSystemError() {
  return static_cast<std::uint32_t>(errno);
}

std::uint32_t deviceGoneError() {
  return EIO;
}

}  // namespace hid::os
