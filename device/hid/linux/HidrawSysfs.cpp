#include "device/hid/linux/HidrawSysfs.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/hid/linux/SysfsFile.h"

namespace hid {

namespace {

constexpr std::string_view DevicePrefix = "/dev/";
constexpr std::string_view NodePrefix = "hidraw";
// The kernel keeps descriptors of at most 4096 bytes; a longer file is not a descriptor.
constexpr std::size_t MaxDescriptorBytes = 4096;

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "hidraw3" from "/dev/hidraw3"; empty for anything else, so no path can lead outside classDir.
std::string_view hidrawNode(std::string_view devicePath) {
  if (!devicePath.starts_with(DevicePrefix)) {
    return {};
  }
  const std::string_view node = devicePath.substr(DevicePrefix.size());
  if (!node.starts_with(NodePrefix) || !isDigits(node.substr(NodePrefix.size()))) {
    return {};
  }
  return node;
}

}  // namespace

std::optional<ReportLayout> readHidrawReportLayout(const std::string& devicePath,
                                                   const std::filesystem::path& classDir) {
  const std::string_view node = hidrawNode(devicePath);
  if (node.empty()) {
    return std::nullopt;
  }
  const std::optional<std::string> bytes =
      readSysfsFile(classDir / node / "device" / "report_descriptor", MaxDescriptorBytes);
  if (!bytes) {
    return std::nullopt;
  }
  const std::vector<std::uint8_t> descriptor(bytes->begin(), bytes->end());
  return parseReportDescriptor(descriptor);
}

}  // namespace hid
