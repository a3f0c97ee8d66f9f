// udev's records of the devices it has set up, read from a sysfs tree and a database folder laid
// out in a temporary folder as the kernel and udev lay them out.
#include "device/hid/linux/UdevSetUp.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace hid {
namespace {

namespace fs = std::filesystem;

class UdevSetUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tivolan-udev-records-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(classDir());
    fs::create_directories(databaseDir());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path classDir() const { return root_ / "class" / "hidraw"; }
  fs::path databaseDir() const { return root_ / "run" / "udev" / "data"; }

  // A node whose "dev" attribute holds the text given.
  void addNode(const std::string& node, const std::string& dev) {
    write(classDir() / node / "dev", dev);
  }
  void addRecord(const std::string& name) { write(databaseDir() / name, "I:3960702\nG:uaccess\n"); }

  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  fs::path root_;
};

TEST_F(UdevSetUpTest, HoldsANodeWhoseCharacterDeviceHasARecord) {
  addNode("hidraw0", "246:0\n");
  addNode("hidraw1", "246:1\n");
  addNode("hidraw12", "246:12\n");
  addRecord("c246:0");
  addRecord("c246:12");
  addRecord("b246:1");  // a block device's of the same number: another device

  EXPECT_TRUE(udevDatabaseHolds(classDir(), databaseDir(), "hidraw0"));
  EXPECT_FALSE(udevDatabaseHolds(classDir(), databaseDir(), "hidraw1"));
  EXPECT_TRUE(udevDatabaseHolds(classDir(), databaseDir(), "hidraw12"));
}

TEST_F(UdevSetUpTest, HoldsNothingItCannotReadPlainly) {
  addRecord("c246:0");
  addRecord("c246");
  addRecord("c:");
  addNode("no-number", "\n");
  addNode("no-minor", "246\n");
  addNode("not-digits", "24x:0\n");
  addNode("three-parts", "246:0:1\n");
  addNode("spaced", " 246:0\n");
  addNode("colon-only", ":\n");
  write(classDir() / "too-long" / "dev", "246:" + std::string(40, '0') + "\n");
  fs::create_directories(classDir() / "no-dev");
  fs::create_directories(classDir() / "unreadable" / "dev");  // a folder: the read fails
  for (const std::string node : {"no-number", "no-minor", "not-digits", "three-parts", "spaced",
                                 "colon-only", "too-long", "no-dev", "unreadable", "gone"}) {
    EXPECT_FALSE(udevDatabaseHolds(classDir(), databaseDir(), node)) << "[" << node << "]";
  }
}

TEST_F(UdevSetUpTest, ReadsOnlyBelowTheClassFolder) {
  // A "dev" file one folder up, where a name that leaves the class folder would find it.
  write(classDir() / "dev", "246:0\n");
  write(classDir().parent_path() / "dev", "246:0\n");
  addRecord("c246:0");
  for (const std::string node : {"", ".", "..", "hidraw0/..", "../hidraw"}) {
    EXPECT_FALSE(udevDatabaseHolds(classDir(), databaseDir(), node)) << "[" << node << "]";
  }
}

}  // namespace
}  // namespace hid
