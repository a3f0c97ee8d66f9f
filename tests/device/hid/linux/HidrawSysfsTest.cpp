// Report lengths of hidraw devices from a sysfs tree laid out in a temporary folder.
#include "device/hid/linux/HidrawSysfs.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace hid {
namespace {

namespace fs = std::filesystem;

// The generator's descriptor: 64-byte input and output reports, no report IDs.
const std::vector<std::uint8_t> GeneratorDescriptor = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};

class HidrawSysfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    classDir_ = fs::temp_directory_path() / ("tivolan-hidraw-" + std::to_string(::getpid()));
    fs::remove_all(classDir_);
    addNode("hidraw3", GeneratorDescriptor);
    addNode("hidraw4", {0xC0});                                 // unparsable
    addNode("hidraw5", std::vector<std::uint8_t>(4096, 0x00));  // longest the kernel keeps
    addNode("hidraw6", std::vector<std::uint8_t>(4097, 0x00));  // longer: not a descriptor
    fs::create_directories(classDir_ / "hidraw7" / "device");   // no descriptor file
    // Opens, but every read fails, as the files of a device that has just gone do (ENODEV).
    fs::create_directories(classDir_ / "hidraw8" / "device" / "report_descriptor");
    // A descriptor outside any hidraw node, which no path may reach.
    write(classDir_ / "device" / "report_descriptor", GeneratorDescriptor);
  }
  void TearDown() override { fs::remove_all(classDir_); }

  void addNode(const std::string& node, const std::vector<std::uint8_t>& descriptor) {
    write(classDir_ / node / "device" / "report_descriptor", descriptor);
  }
  static void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  fs::path classDir_;
};

TEST_F(HidrawSysfsTest, PathTable) {
  struct Case {
    std::string path;
    std::optional<HidCaps> expected;
  };
  const std::vector<Case> table = {
      {"/dev/hidraw3", HidCaps{65, 65}},  {"/dev/hidraw4", std::nullopt},
      {"/dev/hidraw5", HidCaps{0, 0}},    {"/dev/hidraw6", std::nullopt},
      {"/dev/hidraw7", std::nullopt},     {"/dev/hidraw8", std::nullopt},
      {"/dev/hidraw9", std::nullopt},     {"/dev/hidraw", std::nullopt},
      {"/dev/hidraw3x", std::nullopt},    {"/dev/hidraw3/..", std::nullopt},
      {"/dev/../", std::nullopt},         {"hidraw3", std::nullopt},
      {"/dev/usb/hidraw3", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.path);
    const std::optional<ReportLayout> got = readHidrawReportLayout(c.path, classDir_);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->caps.InputReportByteLength, c.expected->InputReportByteLength);
      EXPECT_EQ(got->caps.OutputReportByteLength, c.expected->OutputReportByteLength);
      EXPECT_FALSE(got->usesReportIds);
    }
  }
}

}  // namespace
}  // namespace hid
