// tivolan-e2e-probe: looks at HID devices the way the panel does, through hidapi's hidraw
// backend, so that an end-to-end test can see what a program on the real kernel stack sees.
//
//   tivolan-e2e-probe list <vendor> <product>
//       one line a matching device: path, IDs, release, interface, bus type and strings
//   tivolan-e2e-probe exchange <path> <hex report> [timeout ms]
//       writes the report (hid_write), then reads one input report (hid_read_timeout)
//   tivolan-e2e-probe read <path> <count> [timeout ms]
//       reads up to count input reports, each within the timeout
//   tivolan-e2e-probe get-input <path>
//       asks for the input report over the control channel (hid_get_input_report)
// Reports print as "read <length> <hex bytes>"; a read that times out prints "timeout".
// Exit status: 0 done, 1 a read timed out or a write failed, 2 usage, 3 the device cannot be
// opened.
#include <hidapi/hidapi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitCannotOpen = 3;
constexpr int DefaultTimeoutMs = 2000;
// Large enough to see whatever length the kernel hands over, not only the 64 bytes expected.
constexpr std::size_t ReadBufferLength = 4096;

std::string toUtf8(const wchar_t* text) {
  std::string utf8;
  if (text == nullptr) {
    return utf8;
  }
  for (; *text != L'\0'; ++text) {
    const auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | c >> 6);
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | c >> 12);
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | c >> 18);
      utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

std::string hex(const unsigned char* bytes, std::size_t length) {
  std::string text;
  char pair[4];
  for (std::size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += pair;
  }
  return text;
}

bool parseHex(std::string_view text, std::vector<unsigned char>& bytes) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ') {
      digits += c;
    }
  }
  if (digits.size() % 2 != 0) {
    return false;
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = digits.substr(i, 2);
    const unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    if (*end != '\0') {
      return false;
    }
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

int list(unsigned short vendorId, unsigned short productId) {
  hid_device_info* devices = hid_enumerate(vendorId, productId);
  for (const hid_device_info* d = devices; d != nullptr; d = d->next) {
    std::printf(
        "path=%s vendor=0x%04X product=0x%04X release=0x%04X interface=%d bus=%d serial=\"%s\" "
        "manufacturer=\"%s\" product_string=\"%s\"\n",
        d->path, d->vendor_id, d->product_id, d->release_number, d->interface_number,
        static_cast<int>(d->bus_type), toUtf8(d->serial_number).c_str(),
        toUtf8(d->manufacturer_string).c_str(), toUtf8(d->product_string).c_str());
  }
  hid_free_enumeration(devices);
  return ExitDone;
}

hid_device* openOrSay(const char* path) {
  hid_device* device = hid_open_path(path);
  if (device == nullptr) {
    std::printf("cannot open %s: %s\n", path, toUtf8(hid_error(nullptr)).c_str());
  }
  return device;
}

// Prints one report, or "timeout"; false unless a report came.
bool readOne(hid_device* device, int timeoutMs) {
  unsigned char buffer[ReadBufferLength];
  const int got = hid_read_timeout(device, buffer, sizeof buffer, timeoutMs);
  if (got < 0) {
    std::printf("read failed: %s\n", toUtf8(hid_error(device)).c_str());
    return false;
  }
  if (got == 0) {
    std::printf("timeout\n");
    return false;
  }
  std::printf("read %d %s\n", got, hex(buffer, static_cast<std::size_t>(got)).c_str());
  return true;
}

int exchange(const char* path, std::string_view reportHex, int timeoutMs) {
  std::vector<unsigned char> report;
  if (!parseHex(reportHex, report) || report.empty()) {
    std::fprintf(stderr, "not a report in hex: %.*s\n", static_cast<int>(reportHex.size()),
                 reportHex.data());
    return ExitUsage;
  }
  hid_device* device = openOrSay(path);
  if (device == nullptr) {
    return ExitCannotOpen;
  }
  const auto start = std::chrono::steady_clock::now();
  const int written = hid_write(device, report.data(), report.size());
  std::printf("wrote %d\n", written);
  bool ok = written >= 0 && readOne(device, timeoutMs);
  const auto roundTrip = std::chrono::steady_clock::now() - start;
  std::printf("round-trip-us %lld\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::microseconds>(roundTrip).count()));
  hid_close(device);
  return ok ? ExitDone : ExitFailed;
}

int readReports(const char* path, long count, int timeoutMs) {
  hid_device* device = openOrSay(path);
  if (device == nullptr) {
    return ExitCannotOpen;
  }
  bool ok = true;
  for (long i = 0; i < count && ok; ++i) {
    ok = readOne(device, timeoutMs);
  }
  hid_close(device);
  return ok ? ExitDone : ExitFailed;
}

int getInput(const char* path) {
  hid_device* device = openOrSay(path);
  if (device == nullptr) {
    return ExitCannotOpen;
  }
  unsigned char buffer[ReadBufferLength] = {};  // byte 0: the report number asked for, 0
  const int got = hid_get_input_report(device, buffer, sizeof buffer);
  if (got < 0) {
    std::printf("get-input failed: %s\n", toUtf8(hid_error(device)).c_str());
  } else {
    std::printf("get-input %d %s\n", got, hex(buffer, static_cast<std::size_t>(got)).c_str());
  }
  hid_close(device);
  return got < 0 ? ExitFailed : ExitDone;
}

int usage() {
  std::fputs(
      "usage: tivolan-e2e-probe list <vendor> <product>\n"
      "       tivolan-e2e-probe exchange <path> <hex report> [timeout ms]\n"
      "       tivolan-e2e-probe read <path> <count> [timeout ms]\n"
      "       tivolan-e2e-probe get-input <path>\n",
      stderr);
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return usage();
  }
  const std::string_view command = argv[1];
  if (hid_init() != 0) {
    std::printf("hid_init failed\n");
    return ExitFailed;
  }
  int status = ExitUsage;
  if (command == "list" && argc == 4) {
    status = list(static_cast<unsigned short>(std::strtoul(argv[2], nullptr, 0)),
                  static_cast<unsigned short>(std::strtoul(argv[3], nullptr, 0)));
  } else if (command == "exchange" && (argc == 4 || argc == 5)) {
    status = exchange(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : DefaultTimeoutMs);
  } else if (command == "read" && (argc == 4 || argc == 5)) {
    status =
        readReports(argv[2], std::atol(argv[3]), argc == 5 ? std::atoi(argv[4]) : DefaultTimeoutMs);
  } else if (command == "get-input" && argc == 3) {
    status = getInput(argv[2]);
  } else {
    status = usage();
  }
  hid_exit();
  return status;
}
