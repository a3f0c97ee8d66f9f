// The hidapi backend against this machine's real HID devices, whatever they are (often none).
#include "device/hid/hidapi/HidapiBackend.h"

#include <gtest/gtest.h>

#include <set>

namespace hid {
namespace {

constexpr const char* AbsentPath = "/dev/tivolan-no-such-device";

TEST(HidapiBackendTest, ListsEachPresentDeviceOnce) {
  auto backend = makeHidapiBackend();
  const std::vector<BackendDeviceInfo> devices = backend->listDevices();
  std::set<std::string> ids;
  for (const BackendDeviceInfo& device : devices) {
    EXPECT_FALSE(device.instanceId.empty());
    EXPECT_TRUE(ids.insert(device.instanceId).second) << device.instanceId << " listed twice";
  }
  const std::vector<std::string> paths = listHidapiDevicePaths();
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), ids);
}

TEST(HidapiBackendTest, AnAbsentDeviceHasNothingToGive) {
  auto backend = makeHidapiBackend();
  EXPECT_EQ(backend->open(AbsentPath).connection, nullptr);
  EXPECT_EQ(backend->productString(AbsentPath), std::nullopt);
  const HidCaps caps = backend->caps(AbsentPath);
  EXPECT_EQ(caps.InputReportByteLength, 0);
  EXPECT_EQ(caps.OutputReportByteLength, 0);
}

// Whatever devices this machine has: asking about each never fails hard, and product strings stay
// within what the controller keeps.
TEST(HidapiBackendTest, EveryListedDeviceCanBeAskedAbout) {
  auto backend = makeHidapiBackend();
  for (const BackendDeviceInfo& device : backend->listDevices()) {
    SCOPED_TRACE(device.instanceId);
    if (const auto name = backend->productString(device.instanceId)) {
      EXPECT_LE(name->size(), 254u);
    }
    const HidCaps caps = backend->caps(device.instanceId);
    EXPECT_LE(caps.InputReportByteLength, 16385);
    EXPECT_LE(caps.OutputReportByteLength, 16385);
  }
}

}  // namespace
}  // namespace hid
