// The Windows backend's own calls under the system: why an open fails, in the system's words.
#include "device/hid/windows/Win32HidBackend.h"

#include <gtest/gtest.h>

#include <string>

#include "device/hid/WideText.h"
#include "device/hid/windows/OwnedHandle.h"
#include "device/hid/windows/SystemErrorText.h"

namespace hid::win {
namespace {

bool endsInBlank(const std::string& text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ');
}

TEST(SystemErrorText, IsTheSystemsTextWithoutItsLineBreak) {
  const std::string text = systemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(text.empty());
  EXPECT_FALSE(endsInBlank(text)) << text;
  EXPECT_NE(systemErrorText(ERROR_FILE_NOT_FOUND), text);
}

TEST(SystemErrorText, IsEmptyForACodeTheSystemHasNoTextFor) {
  EXPECT_EQ(systemErrorText(0x2FFFFFFFu), "");
}

TEST(Win32HidBackend, AMissingDeviceIsNotOpenedAndTheFailureSaysWhy) {
  const std::size_t baseline = openBackendObjectCount();
  const std::string gone =
      "\\\\?\\hid#vid_1234&pid_0003#0&tivolan-gone&0&0000#"
      "{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const OpenOutcome outcome = openForReadWrite(gone);
  EXPECT_EQ(outcome.connection, nullptr);
  EXPECT_FALSE(outcome.failure.accessDenied);
  EXPECT_NE(outcome.failure.errorCode, 0u);
  EXPECT_EQ(outcome.failure.reason, systemErrorText(outcome.failure.errorCode));
  EXPECT_FALSE(outcome.failure.reason.empty());
  std::printf("open of a missing device: %lu %s\n",
              static_cast<unsigned long>(outcome.failure.errorCode),
              outcome.failure.reason.c_str());

  auto backend = makeWin32HidBackend();
  EXPECT_EQ(backend->open(gone).connection, nullptr);
  EXPECT_EQ(backend->productString(gone), std::nullopt);
  EXPECT_EQ(backend->caps(gone).InputReportByteLength, 0);
  EXPECT_EQ(backend->caps(gone).OutputReportByteLength, 0);
  EXPECT_EQ(openBackendObjectCount(), baseline);
}

// Windows refuses read and write access to a directory opened as a file with the same code it
// gives for a device that belongs to another: ERROR_ACCESS_DENIED. (A read-only file would not
// do: Wine maps it to Unix permissions, which do not hold for root.)
TEST(Win32HidBackend, AnOpenRefusedForWantOfAccessSaysSo) {
  wchar_t directory[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, directory);
  ASSERT_NE(length, 0u);
  const std::wstring path(directory, length);
  const OpenOutcome outcome =
      openForReadWrite(utf8FromUtf16(std::u16string(path.begin(), path.end())));
  EXPECT_EQ(outcome.connection, nullptr);
  EXPECT_TRUE(outcome.failure.accessDenied);
  EXPECT_EQ(outcome.failure.errorCode, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(outcome.failure.reason, systemErrorText(ERROR_ACCESS_DENIED));
}

TEST(Win32HidBackend, ListingTwiceGivesTheSameDevicesAndLeavesNothingOpen) {
  const std::size_t baseline = openBackendObjectCount();
  const std::vector<std::string> first = listWin32HidInstanceIds();
  const std::vector<std::string> second = listWin32HidInstanceIds();
  EXPECT_EQ(first, second);
  EXPECT_EQ(openBackendObjectCount(), baseline);
}

}  // namespace
}  // namespace hid::win
