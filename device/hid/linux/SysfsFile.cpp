#include "device/hid/linux/SysfsFile.h"

#include <fstream>

namespace hid {

std::optional<std::string> readSysfsFile(const std::filesystem::path& file, std::size_t maxBytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // One byte past the limit tells an over-long file from one of exactly the limit. istream::read
  // turns a failing system read into badbit instead of an exception.
  std::string bytes(maxBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > maxBytes) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace hid
