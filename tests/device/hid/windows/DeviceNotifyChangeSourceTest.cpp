// The device-change window: WM_DEVICECHANGE for HID interfaces reaches the handler through the
// thread's own message loop, as the window's message loop dispatches it.
#include "device/hid/windows/DeviceNotifyChangeSource.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <memory>
#include <thread>
#include <vector>

#include "device/hid/SystemDeviceChangeSource.h"
#include "tests/device/ManualEventLoop.h"

namespace hid {
namespace {

// The hidden windows of the sources, newest first.
std::vector<HWND> notificationWindows() {
  std::vector<HWND> windows;
  for (HWND window = nullptr;
       (window = FindWindowExW(HWND_MESSAGE, window, L"TivolanHidDeviceChange", nullptr)) !=
       nullptr;) {
    windows.push_back(window);
  }
  return windows;
}

// What the window's message loop does between two events.
void dispatchPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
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
  auto source = DeviceNotifyChangeSource::create();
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
    ASSERT_TRUE(PostMessageW(windows[0], WM_DEVICECHANGE, row.event, 0));
    EXPECT_EQ(changes, 0) << row.name << ": ran before the message loop dispatched it";
    dispatchPendingMessages();
    EXPECT_EQ(changes, row.changes) << row.name;
  }
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(DeviceNotifyChangeSource, TheHandlerMayDestroyTheSource) {
  auto source = DeviceNotifyChangeSource::create();
  ASSERT_NE(source, nullptr);
  test::ManualEventLoop loop;
  int changes = 0;
  source->start(loop, [&] {
    ++changes;
    source.reset();
  });
  const std::vector<HWND> windows = notificationWindows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(PostMessageW(windows[0], WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0));
  dispatchPendingMessages();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(source, nullptr);
  EXPECT_TRUE(notificationWindows().empty()) << "the window outlived its source";
}

TEST(DeviceNotifyChangeSource, TwoSourcesEachHearTheirOwnWindow) {
  auto first = DeviceNotifyChangeSource::create();
  auto second = DeviceNotifyChangeSource::create();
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
    ASSERT_TRUE(PostMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0));
  }
  dispatchPendingMessages();
  EXPECT_EQ(firstChanges, 1);
  EXPECT_EQ(secondChanges, 1);
}

TEST(SystemDeviceChangeSource, IsTheNotificationWindowWhereTheSystemOffersIt) {
  auto source = makeSystemDeviceChangeSource();
  ASSERT_NE(source, nullptr);
  EXPECT_NE(dynamic_cast<DeviceNotifyChangeSource*>(source.get()), nullptr)
      << "RegisterDeviceNotificationW refused: fell back to periodic looks";
}

}  // namespace
}  // namespace hid
