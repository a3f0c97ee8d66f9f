// The device-change window: WM_DEVICECHANGE for HID interfaces reaches the handler through the
// thread's own message loop, as the window's message loop dispatches it.
#include "device/hid/windows/DeviceNotifyChangeSource.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "device/hid/SystemDeviceChangeSource.h"
#include "tests/device/ManualEventLoop.h"

namespace hid {
namespace {

// This process's hidden windows of the sources, newest first. The search sees every process's
// message-only windows, and ctest runs the other test programs beside this one.
std::vector<HWND> notificationWindows() {
  std::vector<HWND> windows;
  for (HWND window = nullptr;
       (window = FindWindowExW(HWND_MESSAGE, window, L"TivolanHidDeviceChange", nullptr)) !=
       nullptr;) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId()) {
      windows.push_back(window);
    }
  }
  return windows;
}

// Sends the message as the system does, from a thread of its own, while this thread runs its
// message loop: a message sent to a window of another thread is delivered only there.
void sendDeviceChange(HWND window, WPARAM event) {
  DEV_BROADCAST_DEVICEINTERFACE_W broadcast{};
  broadcast.dbcc_size = sizeof(broadcast);
  broadcast.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  std::atomic<bool> delivered{false};
  std::thread system([&] {
    SendMessageW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&broadcast));
    delivered = true;
  });
  while (!delivered) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  system.join();
}

// Under Wine, on a loaded machine, the notification window was once refused (its registration is
// a call into Wine's plug-and-play service). A refusal is tried again, patiently, and each one
// printed; one that lasts a minute fails the test.
template <typename Make, typename Good>
auto madePatiently(Make make, Good good) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (int attempt = 1;; ++attempt) {
    auto made = make();
    if (good(made) || std::chrono::steady_clock::now() > deadline) {
      return made;
    }
    std::printf("attempt %d: the notification window was refused (error %lu); trying again\n",
                attempt, GetLastError());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::unique_ptr<DeviceNotifyChangeSource> createSource() {
  return madePatiently([] { return DeviceNotifyChangeSource::create(); },
                       [](const auto& source) { return source != nullptr; });
}

struct DeviceChangeCase {
  const char* name;
  WPARAM event;
  int changes;
};

TEST(DeviceNotifyChangeSource, ArrivalAndRemovalRunTheHandlerOnTheWindowsThread) {
  const std::vector<DeviceChangeCase> cases = {
      {"arrival", DBT_DEVICEARRIVAL, 1},
      {"removal", DBT_DEVICEREMOVECOMPLETE, 1},
      {"node tree changed", DBT_DEVNODES_CHANGED, 0},
      {"query remove", DBT_DEVICEQUERYREMOVE, 0},
  };
  auto source = createSource();
  ASSERT_NE(source, nullptr) << "the notification window could not be registered";
  test::ManualEventLoop loop;
  int changes = 0;
  std::thread::id ranOn;
  source->start(loop, [&] {
    ++changes;
    ranOn = std::this_thread::get_id();
  });
  const std::vector<HWND> windows = notificationWindows();
  ASSERT_EQ(windows.size(), 1u);
  for (const DeviceChangeCase& row : cases) {
    changes = 0;
    sendDeviceChange(windows[0], row.event);
    EXPECT_EQ(changes, row.changes) << row.name;
  }
  // The window's thread, not the sender's.
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DeviceNotifyChangeSource, TheHandlerMayDestroyTheSource) {
  auto source = createSource();
  ASSERT_NE(source, nullptr);
  test::ManualEventLoop loop;
  int changes = 0;
  source->start(loop, [&] {
    ++changes;
    source.reset();
  });
  const std::vector<HWND> windows = notificationWindows();
  ASSERT_EQ(windows.size(), 1u);
  sendDeviceChange(windows[0], DBT_DEVICEARRIVAL);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(notificationWindows().empty()) << "the window outlived its source";
}

TEST(DeviceNotifyChangeSource, TwoSourcesEachHearTheirOwnWindow) {
  auto first = createSource();
  auto second = createSource();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr) << "the window class of the first source stood in the way";
  test::ManualEventLoop loop;
  int firstChanges = 0;
  int secondChanges = 0;
  first->start(loop, [&] { ++firstChanges; });
  second->start(loop, [&] { ++secondChanges; });
  const std::vector<HWND> windows = notificationWindows();
  ASSERT_EQ(windows.size(), 2u);
  for (HWND window : windows) {
    sendDeviceChange(window, DBT_DEVICEARRIVAL);
  }
  EXPECT_EQ(firstChanges, 1);
  EXPECT_EQ(secondChanges, 1);
}

TEST(SystemDeviceChangeSource, IsTheNotificationWindowWhereTheSystemOffersIt) {
  auto source =
      madePatiently([] { return makeSystemDeviceChangeSource(); },
                    [](const auto& made) {
                      return dynamic_cast<DeviceNotifyChangeSource*>(made.get()) != nullptr;
                    });
  ASSERT_NE(source, nullptr);
  EXPECT_NE(dynamic_cast<DeviceNotifyChangeSource*>(source.get()), nullptr)
      << "RegisterDeviceNotificationW refused: fell back to periodic looks";
}

}  // namespace
}  // namespace hid
