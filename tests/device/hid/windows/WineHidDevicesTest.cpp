// The Windows backend against real Windows HID devices: the virtual mouse and keyboard that Wine's
// HID bus driver creates (vendor 0x845E). Through the device link, as the program sees them: each
// is listed with its IDs, product string and report lengths, and none is taken for a generator.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/WideText.h"
#include "device/hid/windows/OwnedHandle.h"
#include "device/hid/windows/Win32HidBackend.h"
#include "link/FollowDevicesBinding.h"
#include "link/GeneratorLink.h"
#include "tests/device/ManualEventLoop.h"

namespace {

constexpr std::uint16_t WineVendorId = 0x845E;
constexpr std::uint16_t WineMouseProductId = 0x0001;
constexpr std::uint16_t WineKeyboardProductId = 0x0002;
// Generous: only a broken Wine takes anywhere near this long.
constexpr std::chrono::seconds WineDevicesBound{60};

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

DWORD processHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// The device link as a window holds it, with nothing to show: it records what the link decided.
class ProbeWindow {
 public:
  explicit ProbeWindow(std::unique_ptr<hid::test::ManualEventLoop> loop)
      : loop_(std::move(loop)),
        link(*loop_, hid::win::makeWin32HidBackend(), hid::makeSystemDeviceChangeSource()),
        binding(link) {
    link.events.UpdateControlStates = [this] { ++refreshes; };
    link.events.ProcessMessages = [this] {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      }
      loop_->runPending();
    };
  }

 private:
  // Declared before the link, whose controller posts to it.
  std::unique_ptr<hid::test::ManualEventLoop> loop_;

 public:
  GeneratorLink link;
  FollowDevicesBinding binding;
  int refreshes = 0;
};

// True once the backend lists both of Wine's virtual devices.
bool wineDevicesListed() {
  int found = 0;
  for (const hid::BackendDeviceInfo& device : hid::win::makeWin32HidBackend()->listDevices()) {
    if (device.vendorId == WineVendorId &&
        (device.productId == WineMouseProductId || device.productId == WineKeyboardProductId)) {
      ++found;
    }
  }
  return found == 2;
}

struct SeenDevice {
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::u16string product;
  hid::HidCaps caps;
  std::string instanceId;
};

TEST(WineHidDevices, AreListedWithTheirReportLengthsAndNotTakenForAGenerator) {
  if (!runningUnderWine()) {
    GTEST_SKIP() << "Wine's virtual HID devices exist only under Wine";
  }
  // Wine's HID bus driver creates its devices once Wine's services run, which on a busy machine
  // may be after this program has started.
  const auto waitStart = std::chrono::steady_clock::now();
  while (!wineDevicesListed() && std::chrono::steady_clock::now() - waitStart < WineDevicesBound) {
    Sleep(200);
  }
  std::printf("Wine's devices listed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - waitStart)
                                         .count()));
  const std::size_t objectsBefore = hid::win::openBackendObjectCount();
  const DWORD handlesBefore = processHandleCount();
  std::vector<SeenDevice> seen;
  {
    ProbeWindow window(std::make_unique<hid::test::ManualEventLoop>());
    // What showing the window does: the initial rescan with its arrivals, then a rebinding pass.
    window.binding.Hid_Reset(true);
    window.binding.HidCtl1DeviceChange();

    EXPECT_EQ(window.link.boundDevice(), nullptr);
    EXPECT_FALSE(window.link.detected());
    for (std::size_t i = 0; i < window.link.controller().deviceCount(); ++i) {
      hid::HidDevice& device = *window.link.controller().deviceAt(i);
      EXPECT_FALSE(device.IsCheckedOut()) << device.instanceId();
      EXPECT_FALSE(window.link.IsGeneratorDevice(device)) << device.instanceId();
      seen.push_back(SeenDevice{
          device.Attributes().VendorID, device.Attributes().ProductID,
          window.link.controller().backend().productString(device.instanceId()).value_or(u"(none)"),
          device.Caps(), device.instanceId()});
      std::printf("HID device %04X:%04X \"%s\" input %u output %u bytes: %s\n",
                  seen.back().vendorId, seen.back().productId,
                  hid::utf8FromUtf16(seen.back().product).c_str(),
                  seen.back().caps.InputReportByteLength, seen.back().caps.OutputReportByteLength,
                  device.instanceId().c_str());
    }
  }
  // Wine's HID bus driver creates a mouse (product 1) and a keyboard (product 2), display or not.
  for (const std::uint16_t productId : {WineMouseProductId, WineKeyboardProductId}) {
    const auto found = std::find_if(seen.begin(), seen.end(), [&](const SeenDevice& device) {
      return device.vendorId == WineVendorId && device.productId == productId;
    });
    ASSERT_NE(found, seen.end()) << "Wine's virtual HID device " << productId << " was not listed";
    // Both send input reports; the backend must have read their lengths and product string.
    EXPECT_GT(found->caps.InputReportByteLength, 0) << productId;
    EXPECT_NE(found->product, u"(none)") << productId;

    // Opened for reading and writing as a check-out would: either refused with the system's
    // reason, or a connection whose read runs into its time-out (nobody moves Wine's mouse).
    hid::win::OpenOutcome opened = hid::win::openForReadWrite(found->instanceId);
    if (!opened.connection) {
      EXPECT_FALSE(opened.failure.reason.empty());
      std::printf("%04X:%04X not opened: %lu %s\n", WineVendorId, productId,
                  static_cast<unsigned long>(opened.failure.errorCode),
                  opened.failure.reason.c_str());
      continue;
    }
    std::vector<std::uint8_t> report(found->caps.InputReportByteLength);
    const hid::ReadResult read = opened.connection->read(report, std::chrono::milliseconds(100));
    EXPECT_NE(read.status, hid::ReadResult::Status::Failed) << read.errorCode;
    std::printf("%04X:%04X opened; a read gave status %d\n", WineVendorId, productId,
                static_cast<int>(read.status));
  }

  EXPECT_EQ(hid::win::openBackendObjectCount(), objectsBefore);
  const DWORD handlesAfter = processHandleCount();
  if (handlesBefore == 0) {
    // Wine 8 answers GetProcessHandleCount with 0: the backend's own count above is the check.
    std::printf("GetProcessHandleCount gives no count here\n");
  } else {
    std::printf("process handles: %lu before, %lu after\n",
                static_cast<unsigned long>(handlesBefore),
                static_cast<unsigned long>(handlesAfter));
    EXPECT_LE(handlesAfter, handlesBefore);
  }
}

}  // namespace
