// Reads a whole small sysfs file. A device that goes while its files are read makes the read fail
// (ENODEV); std::istreambuf_iterator would pass that on as an exception, so nothing here reads
// through it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace hid {

// The file's bytes; nothing when it cannot be opened or read, or holds more than maxBytes.
std::optional<std::string> readSysfsFile(const std::filesystem::path& file, std::size_t maxBytes);

}  // namespace hid
