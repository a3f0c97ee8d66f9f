// Enumeration, check-out and check-in, and what a device reads from the system and keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/device/hid/RescanHarness.h"

namespace hid::test {
namespace {

using namespace std::chrono_literals;

void ignoreData(HidDevice&, std::uint8_t, const std::uint8_t*, std::uint16_t) {}

// d0: other IDs, d1: test IDs, d2: test IDs, d3: other vendor with the test product ID.
class CheckOutTest : public ::testing::Test {
 protected:
  CheckOutTest() : h(0) {
    h.plug(deviceProfile(OtherVendorId, OtherProductId));
    h.plug(deviceProfile(TestVendorId, TestProductId));
    h.plug(deviceProfile(TestVendorId, TestProductId));
    h.plug(deviceProfile(OtherVendorId, TestProductId));
    h.loop.runPending();
  }

  RescanHarness h;
};

TEST_F(CheckOutTest, EnumerateVisitsEachPluggedInDeviceWithItsListPosition) {
  HidDevice* gone = h.device(1);
  ASSERT_TRUE(gone->CheckOut());
  h.unplug(1);
  h.controller->rescan();  // d1 stays in the list, gone, at position 1
  std::vector<std::pair<std::string, std::int32_t>> visits;
  h.controller->OnEnumerate = [&](HidDevice& dev, std::int32_t idx) {
    visits.emplace_back(h.name(dev), idx);
    EXPECT_TRUE(dev.isBeingReported());
    return true;
  };
  EXPECT_EQ(h.controller->Enumerate(), 3);
  EXPECT_EQ(visits,
            (std::vector<std::pair<std::string, std::int32_t>>{{"d0", 0}, {"d2", 2}, {"d3", 3}}));
}

TEST_F(CheckOutTest, EnumerateStopsAfterTheFirstFalse) {
  int calls = 0;
  h.controller->OnEnumerate = [&](HidDevice&, std::int32_t idx) {
    ++calls;
    return idx < 1;
  };
  EXPECT_EQ(h.controller->Enumerate(), 2);
  EXPECT_EQ(calls, 2);
}

TEST_F(CheckOutTest, EnumerateCoversOnlyThePositionsHeldAtItsStart) {
  std::vector<std::string> visited;
  h.controller->OnEnumerate = [&](HidDevice& dev, std::int32_t) {
    visited.push_back(h.name(dev));
    if (visited.size() == 1) {
      h.plug();
      h.controller->rescan();  // appends d4 while the enumeration runs
    }
    return true;
  };
  EXPECT_EQ(h.controller->Enumerate(), 4);
  EXPECT_EQ(visited, (std::vector<std::string>{"d0", "d1", "d2", "d3"}));
  EXPECT_EQ(h.controller->deviceCount(), 5u);
}

TEST_F(CheckOutTest, CheckOutByIDTakesTheFirstFreeDeviceWithBothIDs) {
  HidDevice* dev = h.device(0);  // not none: the call must clear it first
  ASSERT_TRUE(h.controller->CheckOutByID(dev, TestVendorId, TestProductId));
  EXPECT_EQ(dev, h.device(1));
  EXPECT_TRUE(dev->IsCheckedOut());
  ASSERT_TRUE(h.controller->CheckOutByID(dev, TestVendorId, TestProductId));
  EXPECT_EQ(dev, h.device(2)) << "d1 is checked out now";
  EXPECT_FALSE(h.controller->CheckOutByID(dev, TestVendorId, TestProductId));
  EXPECT_EQ(dev, nullptr);
  EXPECT_FALSE(h.device(3)->IsCheckedOut()) << "the product ID alone does not do";
}

// A device its owner may not open is passed over, and can be taken as soon as it opens.
TEST_F(CheckOutTest, ADeviceThatCannotBeOpenedIsNotCheckedOutUntilItCanBe) {
  h.controller->OnDeviceData = ignoreData;
  auto refused = deviceProfile(TestVendorId, TestProductId);
  refused.openFailure = OpenFailure{true, 13, "Permission denied"};
  const std::size_t index = h.plug(refused);  // d4, after the free d1 and d2
  h.controller->rescan();
  ASSERT_TRUE(h.device(1)->CheckOut());
  ASSERT_TRUE(h.device(2)->CheckOut());
  HidDevice* dev = h.device(0);
  EXPECT_FALSE(h.controller->CheckOutByID(dev, TestVendorId, TestProductId));
  EXPECT_EQ(dev, nullptr);
  EXPECT_FALSE(h.controller->CheckOutByIndex(dev, 4));
  HidDevice& device = *h.device(index);
  EXPECT_FALSE(device.IsCheckedOut());
  EXPECT_FALSE(device.hasReadThread());
  ASSERT_TRUE(device.openFailure().has_value());
  EXPECT_TRUE(device.openFailure()->accessDenied);
  EXPECT_EQ(device.openFailure()->errorCode, 13u);
  EXPECT_EQ(device.openFailure()->reason, "Permission denied");
  EXPECT_EQ(h.sim->openConnections(h.ids[index]), 0u);

  // Access granted: the first check-out after it opens the device and starts its input thread.
  h.sim->setOpenFailure(h.ids[index], std::nullopt);
  EXPECT_TRUE(h.controller->CheckOutByID(dev, TestVendorId, TestProductId));
  EXPECT_EQ(dev, &device);
  EXPECT_TRUE(device.hasReadThread());
  EXPECT_FALSE(device.openFailure().has_value());
  EXPECT_EQ(h.sim->openConnections(h.ids[index]), 1u);
  h.controller->CheckIn(dev);
}

TEST_F(CheckOutTest, CheckOutByIDComparesTheFullSignedArguments) {
  HidDevice* dev = nullptr;
  // 0x10000 + 0x1234 would match if the argument were cut to 16 bits.
  EXPECT_FALSE(h.controller->CheckOutByID(dev, 0x10000 + TestVendorId, TestProductId));
  EXPECT_FALSE(h.controller->CheckOutByID(dev, -1, -1));
  EXPECT_EQ(dev, nullptr);
}

TEST_F(CheckOutTest, CheckOutByIndexTakesOnlyAFreeDeviceAtAValidPosition) {
  struct Row {
    const char* name;
    std::int32_t idx;
    bool result;
  };
  ASSERT_TRUE(h.device(2)->CheckOut());
  const Row rows[] = {
      {"negative position", -1, false},
      {"past the end", 4, false},
      {"free device", 1, true},
      {"already checked out", 2, false},
      {"the one just checked out", 1, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    HidDevice* dev = h.device(0);
    EXPECT_EQ(h.controller->CheckOutByIndex(dev, row.idx), row.result);
    EXPECT_EQ(dev, row.result ? h.controller->deviceAt(row.idx) : nullptr);
  }
}

TEST_F(CheckOutTest, CheckOutOfTheDeviceItself) {
  HidDevice& dev = *h.device(1);
  EXPECT_TRUE(dev.CheckOut());
  EXPECT_TRUE(dev.IsCheckedOut());
  EXPECT_FALSE(dev.CheckOut()) << "already checked out";
  HidDevice& gone = *h.device(2);
  h.controller->OnDeviceUnplug = nullptr;
  gone.OnUnplug = [&](HidDevice& d) { EXPECT_FALSE(d.CheckOut()) << "gone"; };
  h.unplug(2);
  h.controller->rescan();
}

TEST_F(CheckOutTest, CheckInFreesAPluggedInDeviceAndClosesIt) {
  h.controller->OnDeviceData = ignoreData;
  h.plug();  // d4 gets the data handler at its discovery
  h.controller->rescan();
  HidDevice* dev = h.device(4);
  ASSERT_TRUE(dev->CheckOut());
  EXPECT_TRUE(dev->hasReadThread());
  EXPECT_EQ(h.sim->openConnections(h.ids[4]), 1u);
  HidDevice* const sameDevice = dev;
  h.controller->CheckIn(dev);
  EXPECT_EQ(dev, nullptr);
  EXPECT_FALSE(sameDevice->IsCheckedOut());
  EXPECT_FALSE(sameDevice->hasReadThread());
  EXPECT_EQ(h.controller->readThreadCount(), 0u);
  EXPECT_EQ(h.sim->openConnections(h.ids[4]), 0u);
  EXPECT_EQ(h.controller->deviceCount(), 5u) << "a plugged-in device stays in the list";
  EXPECT_TRUE(sameDevice->CheckOut()) << "and can be checked out again";
  h.controller->CheckIn(dev);  // none: nothing happens
}

TEST_F(CheckOutTest, ACheckedOutDeviceGetsAnInputThreadOnlyWhenItCanBeRead) {
  struct Row {
    const char* name;
    SimulatedBackend::DeviceProfile profile;
    bool withHandler;
    bool checkedOut;
    bool thread;
  };
  auto profile = deviceProfile(TestVendorId, TestProductId);
  auto cannotOpen = profile;
  cannotOpen.openFailure = OpenFailure{true, 13, "Permission denied"};
  auto noCaps = profile;
  noCaps.caps = {};
  const Row rows[] = {
      {"readable device with a data handler", profile, true, true, true},
      {"no data handler", profile, false, true, false},
      {"cannot be opened: not checked out", cannotOpen, true, false, false},
      {"declares no input report", noCaps, true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    h.controller->OnDeviceData = row.withHandler ? DataHandler(ignoreData) : nullptr;
    const std::size_t index = h.plug(row.profile);
    h.controller->rescan();
    HidDevice* dev = h.device(index);
    EXPECT_EQ(dev->CheckOut(), row.checkedOut);
    EXPECT_EQ(dev->IsCheckedOut(), row.checkedOut);
    EXPECT_EQ(dev->hasReadThread(), row.thread);
    h.controller->CheckIn(dev);
  }
  EXPECT_EQ(h.sim->openConnections(), 0u);
}

TEST_F(CheckOutTest, SettingTheDataHandlerStartsTheThreadOnceOnly) {
  HidDevice& dev = *h.device(1);
  ASSERT_TRUE(dev.CheckOut());
  EXPECT_FALSE(dev.hasReadThread());
  dev.SetOnData(ignoreData);
  EXPECT_TRUE(dev.hasReadThread());
  dev.SetOnData(ignoreData);
  EXPECT_EQ(h.controller->readThreadCount(), 1u);
  EXPECT_EQ(h.sim->openCount(h.ids[1]), 1u);
  HidDevice& free = *h.device(2);
  free.SetOnData(ignoreData);
  EXPECT_FALSE(free.hasReadThread()) << "a free device gets no thread";
}

// ProductName: read while plugged in and checked out or being reported, then kept.
TEST_F(CheckOutTest, ProductNameIsReadOnlyWhenAllowedAndKeptOnceRead) {
  const auto id = h.ids[1];
  HidDevice& dev = *h.device(1);
  h.sim->setProductString(id, u"Quorvel DDS");
  EXPECT_EQ(dev.ProductName(), u"") << "free and not being reported";
  EXPECT_EQ(h.sim->productStringReads(id), 0u);

  std::u16string duringEnumeration;
  h.controller->OnEnumerate = [&](HidDevice& d, std::int32_t) {
    if (&d == &dev) {
      duringEnumeration = d.ProductName();
    }
    return true;
  };
  h.controller->Enumerate();
  EXPECT_EQ(duringEnumeration, u"Quorvel DDS");
  h.sim->setProductString(id, u"changed");
  EXPECT_EQ(dev.ProductName(), u"Quorvel DDS") << "kept once read";
  EXPECT_EQ(h.sim->productStringReads(id), 1u);
}

TEST_F(CheckOutTest, AnUnreadableProductNameIsEmptyAndReadAgain) {
  const auto id = h.ids[2];
  HidDevice& dev = *h.device(2);
  ASSERT_TRUE(dev.CheckOut());
  h.sim->setProductString(id, std::nullopt);
  EXPECT_EQ(dev.ProductName(), u"");
  EXPECT_EQ(dev.ProductName(), u"");
  EXPECT_EQ(h.sim->productStringReads(id), 2u);
  h.sim->setProductString(id, u"QUORVEL");
  EXPECT_EQ(dev.ProductName(), u"QUORVEL");
  EXPECT_EQ(dev.ProductName(), u"QUORVEL");
  EXPECT_EQ(h.sim->productStringReads(id), 3u);
}

TEST_F(CheckOutTest, ProductNameIsReadDuringArrivalAndKeptAfterTheDeviceHasGone) {
  std::u16string atArrival;
  h.controller->OnArrival = [&](HidDevice& dev) { atArrival = dev.ProductName(); };
  const std::size_t index = h.plug(deviceProfile(TestVendorId, TestProductId, u"Gen quorvel"));
  h.controller->rescan();
  EXPECT_EQ(atArrival, u"Gen quorvel");
  HidDevice* dev = h.device(index);
  ASSERT_TRUE(dev->CheckOut());
  h.unplug(index);
  h.controller->rescan();
  EXPECT_EQ(dev->ProductName(), u"Gen quorvel");

  // One whose name was never read has none once gone.
  HidDevice* other = h.device(1);
  ASSERT_TRUE(other->CheckOut());
  h.unplug(1);
  h.controller->rescan();
  EXPECT_EQ(other->ProductName(), u"");
}

// SerialNumber: the product name's rules, for the device's other string.
TEST_F(CheckOutTest, SerialNumberIsReadOnlyWhenAllowedAndEmptyWhenTheDeviceHasNone) {
  auto profile = deviceProfile(TestVendorId, TestProductId, u"Gen quorvel");
  profile.serialNumberString = u"TV-0042";
  const std::size_t withSerial = h.plug(profile);
  const std::size_t without = h.plug(deviceProfile(TestVendorId, TestProductId, u"Gen quorvel"));
  h.controller->rescan();
  HidDevice& dev = *h.device(withSerial);
  EXPECT_EQ(dev.SerialNumber(), u"") << "free and not being reported";
  ASSERT_TRUE(dev.CheckOut());
  EXPECT_EQ(dev.SerialNumber(), u"TV-0042");
  h.unplug(withSerial);
  h.controller->rescan();
  EXPECT_EQ(dev.SerialNumber(), u"TV-0042") << "kept after the device has gone";
  HidDevice& other = *h.device(without);
  ASSERT_TRUE(other.CheckOut());
  EXPECT_EQ(other.SerialNumber(), u"");
}

TEST_F(CheckOutTest, ProductNameIsCutTo254Characters) {
  const std::size_t index =
      h.plug(deviceProfile(TestVendorId, TestProductId, std::u16string(300, u'x')));
  h.controller->rescan();
  HidDevice* dev = h.device(index);
  ASSERT_TRUE(dev->CheckOut());
  EXPECT_EQ(dev->ProductName(), std::u16string(254, u'x'));
}

TEST_F(CheckOutTest, ProductNameIsCutBeforeAPairOfUnitsThatTheCutWouldSplit) {
  const std::u16string note = u"\U0001F3B5";  // one character, two UTF-16 units
  std::u16string name(253, u'x');
  for (int i = 0; i < 10; ++i) {
    name += note;
  }
  const std::size_t index = h.plug(deviceProfile(TestVendorId, TestProductId, name));
  h.controller->rescan();
  HidDevice* dev = h.device(index);
  ASSERT_TRUE(dev->CheckOut());
  EXPECT_EQ(dev->ProductName(), std::u16string(253, u'x'));
}

TEST_F(CheckOutTest, CapsReadAsZerosWhenUnreadable) {
  HidDevice& dev = *h.device(1);
  h.sim->setCaps(h.ids[1], {});
  EXPECT_EQ(dev.Caps().OutputReportByteLength, 0);
  EXPECT_EQ(dev.Caps().InputReportByteLength, 0);
  h.sim->setCaps(h.ids[1], {65, 33});
  EXPECT_EQ(dev.Caps().InputReportByteLength, 65);
  EXPECT_EQ(dev.Caps().OutputReportByteLength, 33);
}

TEST_F(CheckOutTest, WriteFileWritesTheBytesOrReportsFailure) {
  const auto id = h.ids[1];
  HidDevice& dev = *h.device(1);
  ASSERT_TRUE(dev.CheckOut());
  const std::vector<std::uint8_t> report{0, 1, 2, 3, 4};
  std::uint32_t written = 99;
  EXPECT_TRUE(dev.WriteFile(report.data(), 5, written));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(dev.WriteFile(report.data(), 0, written));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(h.sim->writesTo(id), (std::vector<std::vector<std::uint8_t>>{report, {}}));

  h.sim->setWriteFails(id, true);
  EXPECT_FALSE(dev.WriteFile(report.data(), 5, written));
  EXPECT_EQ(written, 0u);

  auto cannotOpen = deviceProfile(TestVendorId, TestProductId);
  cannotOpen.openFailure = OpenFailure{true, 13, "Permission denied"};
  const std::size_t index = h.plug(cannotOpen);
  h.controller->rescan();
  EXPECT_FALSE(h.device(index)->WriteFile(report.data(), 5, written));
}

TEST_F(CheckOutTest, AWriteToAStalledDeviceGivesUpAfterTheWriteTimeout) {
  const auto id = h.ids[1];
  HidDevice& dev = *h.device(1);
  ASSERT_TRUE(dev.CheckOut());
  h.sim->setWriteStall(id, std::chrono::hours(1));
  const std::uint8_t report[3] = {0, 1, 2};
  std::uint32_t written = 0;
  EXPECT_FALSE(dev.WriteFile(report, 3, written));  // returns at all: bounded by WriteTimeout
  EXPECT_TRUE(h.sim->writesTo(id).empty());
}

TEST_F(CheckOutTest, AWriteToAnUnpluggedDeviceFails) {
  HidDevice& dev = *h.device(1);
  ASSERT_TRUE(dev.CheckOut());
  const std::uint8_t report[2] = {0, 7};
  std::uint32_t written = 0;
  EXPECT_TRUE(dev.WriteFile(report, 2, written));
  h.unplug(1);  // before any rescan has noticed
  EXPECT_FALSE(dev.WriteFile(report, 2, written));
}

}  // namespace
}  // namespace hid::test
