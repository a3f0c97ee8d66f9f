// The Windows backend against real Windows HID devices: the virtual mouse and keyboard that Wine's
// HID bus driver creates (vendor 0x845E). Through the device link, as the program sees them: each
// is listed with its IDs, product string and report lengths, and none is taken for a generator.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/windows/OwnedHandle.h"
#include "device/hid/windows/Utf8Text.h"
#include "device/hid/windows/Win32HidBackend.h"
#include "tests/device/ManualEventLoop.h"

namespace {

constexpr std::uint16_t WineVendorId = 0x845E;

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

DWORD processHandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

// The window's side of the link with nothing to show: it records what the link decided.
class ProbeWindow : public TDeviceLink {
 public:
  explicit ProbeWindow(std::unique_ptr<hid::test::ManualEventLoop> loop)
      : TDeviceLink(std::move(loop), hid::win::makeWin32HidBackend(),
                    hid::makeSystemDeviceChangeSource()) {}
  hid::test::ManualEventLoop* loop = nullptr;
  int refreshes = 0;

 protected:
  void UpdateControlStates() override { ++refreshes; }
  void ApplyGenStateToControls() override {}
  void ShowStatusMessage(const std::u16string&) override {}
  void ProcessMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    loop->runPending();
  }
};

struct SeenDevice {
  std::uint16_t vendorId;
  std::uint16_t productId;
  std::u16string product;
  hid::HidCaps caps;
};

TEST(WineHidDevices, AreListedWithTheirReportLengthsAndNotTakenForAGenerator) {
  if (!runningUnderWine()) {
    GTEST_SKIP() << "Wine's virtual HID devices exist only under Wine";
  }
  const std::size_t objectsBefore = hid::win::openBackendObjectCount();
  const DWORD handlesBefore = processHandleCount();
  std::vector<SeenDevice> seen;
  {
    auto loop = std::make_unique<hid::test::ManualEventLoop>();
    hid::test::ManualEventLoop* loopView = loop.get();
    bHidDetected = false;
    ProbeWindow window(std::move(loop));
    window.loop = loopView;
    // What showing the window does: the initial rescan with its arrivals, then a rebinding pass.
    window.Hid_Reset(true);
    window.HidCtl1DeviceChange();

    EXPECT_EQ(window.MyHidDev, nullptr);
    EXPECT_FALSE(bHidDetected);
    for (std::size_t i = 0; i < window.HidCtl1.deviceCount(); ++i) {
      hid::HidDevice& device = *window.HidCtl1.deviceAt(i);
      EXPECT_FALSE(device.IsCheckedOut()) << device.instanceId();
      EXPECT_FALSE(window.IsGeneratorDevice(device)) << device.instanceId();
      seen.push_back(SeenDevice{
          device.Attributes().VendorID, device.Attributes().ProductID,
          window.HidCtl1.backend().productString(device.instanceId()).value_or(u"(none)"),
          device.Caps()});
      std::printf("HID device %04X:%04X \"%s\" input %u output %u bytes: %s\n",
                  seen.back().vendorId, seen.back().productId,
                  hid::utf8FromUtf16(seen.back().product).c_str(),
                  seen.back().caps.InputReportByteLength, seen.back().caps.OutputReportByteLength,
                  device.instanceId().c_str());
    }
  }
  int wineDevices = 0;
  for (const SeenDevice& device : seen) {
    if (device.vendorId != WineVendorId) {
      continue;
    }
    ++wineDevices;
    // A mouse and a keyboard both send input reports; the backend must have read their lengths.
    EXPECT_GT(device.caps.InputReportByteLength, 0) << device.productId;
    EXPECT_NE(device.product, u"(none)") << device.productId;
  }
  EXPECT_GE(wineDevices, 1) << "Wine's HID bus driver listed none of its virtual devices";

  EXPECT_EQ(hid::win::openBackendObjectCount(), objectsBefore);
  const DWORD handlesAfter = processHandleCount();
  std::printf("process handles: %lu before, %lu after\n", static_cast<unsigned long>(handlesBefore),
              static_cast<unsigned long>(handlesAfter));
  EXPECT_LE(handlesAfter, handlesBefore);
}

}  // namespace
