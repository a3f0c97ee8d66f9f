#include "device/hid/linux/HidrawListing.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

#include "device/hid/linux/SysfsFile.h"

namespace hid {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view NodePrefix = "hidraw";
constexpr std::string_view DeviceDir = "/dev/";
constexpr std::string_view HidIdKey = "HID_ID=";
constexpr std::string_view HidNameKey = "HID_NAME=";
constexpr std::string_view HidUniqKey = "HID_UNIQ=";
// The bus number in HID_ID that says the device sits on USB (the kernel's BUS_USB).
constexpr unsigned BusUsb = 0x03;
// Only a USB device (not its interfaces) has this attribute: it marks the ancestor that holds the
// device's strings.
constexpr std::string_view UsbDeviceMarker = "idVendor";
constexpr std::string_view UsbProductAttribute = "product";
// sysfs attributes are at most a page long.
constexpr std::size_t MaxAttributeBytes = 4096;

std::optional<unsigned> nodeNumber(std::string_view name) {
  if (!name.starts_with(NodePrefix) || name.size() == NodePrefix.size()) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(NodePrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return number;
}

std::string_view withoutNewline(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The value of "KEY=value" in a uevent file's lines.
std::optional<std::string_view> ueventValue(std::string_view uevent, std::string_view key) {
  while (!uevent.empty()) {
    const std::size_t end = std::min(uevent.find('\n'), uevent.size());
    const std::string_view line = uevent.substr(0, end);
    if (line.starts_with(key)) {
      return line.substr(key.size());
    }
    uevent.remove_prefix(std::min(end + 1, uevent.size()));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> hexField(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

struct HidId {
  unsigned bus;
  std::uint16_t vendorId;
  std::uint16_t productId;
};

// "0003:00001234:00000003": bus, vendor and product in hexadecimal.
std::optional<HidId> parseHidId(std::string_view text) {
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) {
    return std::nullopt;
  }
  const auto bus = hexField(text.substr(0, first));
  const auto vendor = hexField(text.substr(first + 1, second - first - 1));
  const auto product = hexField(text.substr(second + 1));
  constexpr std::uint32_t MaxId = 0xFFFF;
  if (!bus || !vendor || !product || *vendor > MaxId || *product > MaxId) {
    return std::nullopt;
  }
  return HidId{*bus, static_cast<std::uint16_t>(*vendor), static_cast<std::uint16_t>(*product)};
}

// The USB device above a HID device (resolved path); nothing when none is above it (a uhid
// device that calls itself USB).
std::optional<fs::path> usbDeviceAbove(fs::path dir) {
  std::error_code error;
  for (; dir.has_relative_path(); dir = dir.parent_path()) {
    if (fs::exists(dir / UsbDeviceMarker, error)) {
      return dir;
    }
  }
  return std::nullopt;
}

// A node's HID device's uevent lines, with the IDs they give; nothing when they cannot be read
// or give none.
struct Uevent {
  std::string lines;
  HidId id;
};
std::optional<Uevent> readUevent(const fs::path& hidDevice) {
  auto lines = readSysfsFile(hidDevice / "uevent", MaxAttributeBytes);
  if (!lines) {
    return std::nullopt;
  }
  const auto idText = ueventValue(*lines, HidIdKey);
  const auto id = idText ? parseHidId(*idText) : std::nullopt;
  if (!id) {
    return std::nullopt;
  }
  return Uevent{std::move(*lines), *id};
}

// The name of the HID device a node's "device" link leads to. The kernel makes that link to the
// device's own folder, so the link's last step names it: reading the link does what resolving the
// whole path would (a readlink(2) for each step of the path). A link of another shape is resolved.
std::optional<std::string> hidDeviceNameOf(const fs::path& hidDevice) {
  std::error_code error;
  const fs::path name = fs::read_symlink(hidDevice, error).filename();
  if (!error && !name.empty() && name != "." && name != "..") {
    return name.string();
  }
  const fs::path resolved = fs::canonical(hidDevice, error);
  if (error) {
    return std::nullopt;
  }
  return resolved.filename().string();
}

std::optional<HidrawNode> readNodeIdentity(const fs::path& node, std::string_view name) {
  const fs::path hidDevice = node / "device";
  const auto uevent = readUevent(hidDevice);
  if (!uevent) {
    return std::nullopt;
  }
  auto hidDeviceName = hidDeviceNameOf(hidDevice);
  if (!hidDeviceName) {
    return std::nullopt;
  }
  return HidrawNode{std::string(DeviceDir) + std::string(name), uevent->id.vendorId,
                    uevent->id.productId, std::move(*hidDeviceName)};
}

std::optional<HidrawDevice> readNode(const fs::path& node, std::string_view name) {
  const fs::path hidDevice = node / "device";
  const auto uevent = readUevent(hidDevice);
  if (!uevent) {
    return std::nullopt;
  }
  const HidId& id = uevent->id;
  std::error_code error;
  const fs::path hidDeviceDir = fs::canonical(hidDevice, error);
  if (error) {
    return std::nullopt;
  }
  HidrawDevice device{.path = std::string(DeviceDir) + std::string(name),
                      .vendorId = id.vendorId,
                      .productId = id.productId,
                      .product = std::nullopt,
                      .hidDeviceName = hidDeviceDir.filename().string(),
                      .serialNumber = std::nullopt};
  if (const auto uniq = ueventValue(uevent->lines, HidUniqKey)) {
    if (const std::string_view serial = withoutNewline(*uniq); !serial.empty()) {
      device.serialNumber = std::string(serial);
    }
  }
  const auto usbDevice = id.bus == BusUsb ? usbDeviceAbove(hidDeviceDir) : std::nullopt;
  if (usbDevice) {
    // The device's own string, as hidapi reads it; nothing when the device has none.
    if (const auto product = readSysfsFile(*usbDevice / UsbProductAttribute, MaxAttributeBytes)) {
      device.product = std::string(withoutNewline(*product));
    }
  } else if (const auto hidName = ueventValue(uevent->lines, HidNameKey)) {
    device.product = std::string(withoutNewline(*hidName));
  }
  return device;
}

// Every ready node below classDir that read(node folder, name) can read, in the order of their
// numbers.
template <typename Record, typename Read>
std::vector<Record> listNodes(const fs::path& classDir, const HidrawNodeCheck& isReady, Read read) {
  std::vector<std::pair<unsigned, Record>> numbered;
  std::error_code error;
  for (fs::directory_iterator entry(classDir, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const auto number = nodeNumber(name);
    if (!number || !isReady(name)) {
      continue;
    }
    if (std::optional<Record> record = read(entry->path(), name)) {
      numbered.emplace_back(*number, std::move(*record));
    }
  }
  std::sort(numbered.begin(), numbered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Record> records;
  records.reserve(numbered.size());
  for (auto& [number, record] : numbered) {
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::vector<HidrawDevice> listHidrawDevices(const fs::path& classDir,
                                            const HidrawNodeCheck& isReady) {
  return listNodes<HidrawDevice>(classDir, isReady, readNode);
}

std::vector<HidrawNode> listHidrawNodes(const fs::path& classDir, const HidrawNodeCheck& isReady) {
  return listNodes<HidrawNode>(classDir, isReady, readNodeIdentity);
}

std::optional<HidrawDevice> readHidrawDevice(const fs::path& classDir, const std::string& node) {
  // Only a bare node name: nothing else below classDir, or outside it, is read.
  if (!nodeNumber(node)) {
    return std::nullopt;
  }
  return readNode(classDir / node, node);
}

}  // namespace hid
