// The hidraw devices listed from a sysfs tree laid out in a temporary folder the way the kernel
// lays it out: class entries whose "device" leads to the HID device, below a USB interface and
// device, a Bluetooth host or uhid's virtual device.
#include "device/hid/linux/HidrawListing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace hid {
namespace {

namespace fs = std::filesystem;

bool everyNode(const std::string&) {
  return true;
}

class HidrawListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tivolan-listing-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(classDir());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path classDir() const { return root_ / "class" / "hidraw"; }

  // A HID device below parentDir with the uevent lines given, and its hidraw node.
  fs::path addHidDevice(const fs::path& parentDir, const std::string& hidDir,
                        const std::string& node, const std::string& uevent) {
    const fs::path device = parentDir / hidDir;
    write(device / "uevent", uevent);
    fs::create_directories(device / "hidraw" / node);
    fs::create_directory_symlink(device, device / "hidraw" / node / "device");
    fs::create_directory_symlink(device / "hidraw" / node, classDir() / node);
    return device;
  }

  // A USB device with an interface below it; product nothing: the device has no product string.
  fs::path addUsbInterface(const std::string& name, const std::optional<std::string>& product) {
    const fs::path usbDevice = root_ / "devices" / "usb1" / name;
    write(usbDevice / "idVendor", "1234\n");
    if (product) {
      write(usbDevice / "product", *product + "\n");
    }
    const fs::path interface = usbDevice / (name + ":1.0");
    write(interface / "bInterfaceNumber", "00\n");
    return interface;
  }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  fs::path root_;
};

TEST_F(HidrawListingTest, ListsEachKindOfDeviceWithItsProductStringAndSerialNumber) {
  addHidDevice(addUsbInterface("1-1", "Tivolan DDS Generator"), "0003:1234:0003.0001", "hidraw2",
               "DRIVER=hid-generic\nHID_ID=0003:00001234:00000003\n"
               "HID_NAME=Quorvel Tivolan DDS Generator\nHID_PHYS=usb-0000:00:14.0-1/input0\n"
               "HID_UNIQ=TV-0042\n");
  addHidDevice(addUsbInterface("1-2", std::nullopt), "0003:046D:C077.0002", "hidraw10",
               "HID_ID=0003:0000046D:0000C077\nHID_NAME=Logitech USB Optical Mouse\n");
  addHidDevice(root_ / "devices" / "virtual" / "misc" / "uhid", "0003:1234:0003.0003", "hidraw0",
               "HID_ID=0003:00001234:00000003\nHID_NAME=Quorvel Tivolan DDS Generator\n"
               "HID_UNIQ=\n");
  addHidDevice(root_ / "devices" / "bt" / "hci0", "0005:054C:09CC.0004", "hidraw1",
               "HID_ID=0005:0000054C:000009CC\nHID_NAME=Wireless Controller\n");

  const std::vector<HidrawDevice> devices = listHidrawDevices(classDir(), everyNode);

  ASSERT_EQ(devices.size(), 4u);
  struct Expected {
    std::string path;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::optional<std::string> product;
    std::optional<std::string> serialNumber;
  };
  const std::vector<Expected> expected = {
      // uhid: its name; an empty serial number is none
      {"/dev/hidraw0", 0x1234, 0x0003, "Quorvel Tivolan DDS Generator", std::nullopt},
      {"/dev/hidraw1", 0x054C, 0x09CC, "Wireless Controller", std::nullopt},  // Bluetooth: its name
      {"/dev/hidraw2", 0x1234, 0x0003, "Tivolan DDS Generator", "TV-0042"},   // USB: its strings
      {"/dev/hidraw10", 0x046D, 0xC077, std::nullopt, std::nullopt},          // USB without strings
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(devices[i].path, expected[i].path);
    EXPECT_EQ(devices[i].vendorId, expected[i].vendorId);
    EXPECT_EQ(devices[i].productId, expected[i].productId);
    EXPECT_EQ(devices[i].product, expected[i].product);
    EXPECT_EQ(devices[i].serialNumber, expected[i].serialNumber);
  }
  EXPECT_EQ(devices[0].hidDeviceName, "0003:1234:0003.0003");
  EXPECT_EQ(devices[2].hidDeviceName, "0003:1234:0003.0001");
}

TEST_F(HidrawListingTest, LeavesOutNodesThatCannotBeRead) {
  const fs::path virtualDir = root_ / "devices" / "virtual";
  const std::string generatorUevent = "HID_ID=0003:00001234:00000003\nHID_NAME=Generator\n";
  addHidDevice(virtualDir, "a", "hidraw0", generatorUevent);
  // Gone between the listing of the class folder and the reading of its device.
  const fs::path gone = addHidDevice(virtualDir, "b", "hidraw1", generatorUevent);
  fs::remove(gone / "uevent");
  addHidDevice(virtualDir, "c", "hidraw2", "HID_NAME=no ID line\n");
  addHidDevice(virtualDir, "d", "hidraw3", "HID_ID=0003:00001234\n");
  addHidDevice(virtualDir, "e", "hidraw4", "HID_ID=0003:00011234:00000003\n");  // > 16 bits
  addHidDevice(virtualDir, "f", "hidraw5", "HID_ID=0003:0000zz34:00000003\n");
  addHidDevice(virtualDir, "g", "hidrawX", generatorUevent);  // not a hidraw node's name
  write(classDir() / "hidraw6", "a file, not a node");
  addHidDevice(virtualDir, "h", "hidraw7", "HID_ID=0003:00001234:00000003\n");  // no name
  // Its uevent opens but cannot be read, as a device's that has just gone (ENODEV).
  const fs::path unreadable = addHidDevice(virtualDir, "i", "hidraw8", generatorUevent);
  fs::remove(unreadable / "uevent");
  fs::create_directory(unreadable / "uevent");

  const std::vector<HidrawDevice> devices = listHidrawDevices(classDir(), everyNode);

  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, "/dev/hidraw0");
  EXPECT_EQ(devices[0].product, "Generator");
  EXPECT_EQ(devices[1].path, "/dev/hidraw7");
  EXPECT_EQ(devices[1].product, std::nullopt);
}

TEST_F(HidrawListingTest, ListsOnlyTheNodesTheCheckAccepts) {
  const fs::path virtualDir = root_ / "devices" / "virtual";
  const std::string uevent = "HID_ID=0003:00001234:00000003\nHID_NAME=Generator\n";
  addHidDevice(virtualDir, "a", "hidraw0", uevent);
  addHidDevice(virtualDir, "b", "hidraw1", uevent);  // not yet set up by udev
  addHidDevice(virtualDir, "c", "hidraw2", uevent);
  std::vector<std::string> asked;
  const auto setUp = [&asked](const std::string& node) {
    asked.push_back(node);
    return node != "hidraw1";
  };

  const std::vector<HidrawDevice> devices = listHidrawDevices(classDir(), setUp);

  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].path, "/dev/hidraw0");
  EXPECT_EQ(devices[1].path, "/dev/hidraw2");
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"hidraw0", "hidraw1", "hidraw2"}));
}

// The product string of a listed generator is read again while udev works on its node anew (its
// access granted): the listing's check leaves the node out then, a read of the node itself must
// not.
TEST_F(HidrawListingTest, ReadsOneNodeWhateverTheListingsCheckSays) {
  const fs::path virtualDir = root_ / "devices" / "virtual";
  addHidDevice(virtualDir, "0003:1234:0003.0097", "hidraw0",
               "HID_ID=0003:00001234:00000003\nHID_NAME=Quorvel Generator\n");
  const auto notSetUp = [](const std::string&) { return false; };
  ASSERT_TRUE(listHidrawDevices(classDir(), notSetUp).empty());

  const std::optional<HidrawDevice> device = readHidrawDevice(classDir(), "hidraw0");

  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->path, "/dev/hidraw0");
  EXPECT_EQ(device->product, "Quorvel Generator");
  EXPECT_EQ(device->hidDeviceName, "0003:1234:0003.0097");
}

TEST_F(HidrawListingTest, ReadsNothingForAGoneNodeOrANameThatIsNoNode) {
  addHidDevice(root_ / "devices" / "virtual", "0003:1234:0003.0001", "hidraw0",
               "HID_ID=0003:00001234:00000003\nHID_NAME=Generator\n");
  for (const std::string name :
       {"hidraw1", "hidraw", "", "..", "hidraw0/..", "../hidraw/hidraw0", "hidraw0x"}) {
    EXPECT_EQ(readHidrawDevice(classDir(), name), std::nullopt) << "[" << name << "]";
  }
}

// The listing of nodes alone gives the same nodes, IDs and HID device names as the full listing,
// for every kind of device and every node that cannot be read, with the "device" links absolute
// as above or relative as the kernel makes them.
TEST_F(HidrawListingTest, ListsTheSameNodesWithoutTheirStrings) {
  const std::string generator = "HID_ID=0003:00001234:00000003\nHID_NAME=Generator\n";
  addHidDevice(addUsbInterface("1-1", "Tivolan DDS Generator"), "0003:1234:0003.0001", "hidraw2",
               "HID_ID=0003:00001234:00000003\nHID_UNIQ=TV-0042\n");
  addHidDevice(addUsbInterface("1-2", std::nullopt), "0003:046D:C077.0002", "hidraw10",
               "HID_ID=0003:0000046D:0000C077\n");
  addHidDevice(root_ / "devices" / "bt" / "hci0", "0005:054C:09CC.0004", "hidraw1",
               "HID_ID=0005:0000054C:000009CC\nHID_NAME=Wireless Controller\n");
  const fs::path virtualDir = root_ / "devices" / "virtual" / "misc" / "uhid";
  const fs::path relative = addHidDevice(virtualDir, "0003:1234:0003.0003", "hidraw0", generator);
  fs::remove(relative / "hidraw" / "hidraw0" / "device");
  fs::create_directory_symlink("../../../0003:1234:0003.0003",
                               relative / "hidraw" / "hidraw0" / "device");
  fs::remove(addHidDevice(virtualDir, "gone", "hidraw3", generator) / "uevent");
  addHidDevice(virtualDir, "no-id", "hidraw4", "HID_NAME=no ID line\n");
  addHidDevice(virtualDir, "wide", "hidraw5", "HID_ID=0003:00011234:00000003\n");
  addHidDevice(virtualDir, "not-set-up", "hidraw6", generator);
  addHidDevice(virtualDir, "not-a-node", "hidrawX", generator);
  const auto setUp = [](const std::string& node) { return node != "hidraw6"; };

  const std::vector<HidrawNode> nodes = listHidrawNodes(classDir(), setUp);
  const std::vector<HidrawDevice> devices = listHidrawDevices(classDir(), setUp);

  struct Expected {
    std::string path;
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string hidDeviceName;
  };
  const std::vector<Expected> expected = {
      {"/dev/hidraw0", 0x1234, 0x0003, "0003:1234:0003.0003"},   // uhid, relative link
      {"/dev/hidraw1", 0x054C, 0x09CC, "0005:054C:09CC.0004"},   // Bluetooth
      {"/dev/hidraw2", 0x1234, 0x0003, "0003:1234:0003.0001"},   // USB with its strings
      {"/dev/hidraw10", 0x046D, 0xC077, "0003:046D:C077.0002"},  // USB without strings
  };
  ASSERT_EQ(nodes.size(), expected.size());
  ASSERT_EQ(devices.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(nodes[i].path, expected[i].path);
    EXPECT_EQ(nodes[i].vendorId, expected[i].vendorId);
    EXPECT_EQ(nodes[i].productId, expected[i].productId);
    EXPECT_EQ(nodes[i].hidDeviceName, expected[i].hidDeviceName);
    EXPECT_EQ(devices[i].path, nodes[i].path);
    EXPECT_EQ(devices[i].hidDeviceName, nodes[i].hidDeviceName);
  }
  EXPECT_EQ(devices[0].product, "Generator");
  EXPECT_EQ(devices[2].product, "Tivolan DDS Generator");
}

TEST_F(HidrawListingTest, NoClassFolderListsNothing) {
  EXPECT_TRUE(listHidrawDevices(root_ / "no-such-folder", everyNode).empty());
}

TEST_F(HidrawListingTest, NoClassFolderListsNoNodes) {
  EXPECT_TRUE(listHidrawNodes(root_ / "no-such-folder", everyNode).empty());
}

}  // namespace
}  // namespace hid
