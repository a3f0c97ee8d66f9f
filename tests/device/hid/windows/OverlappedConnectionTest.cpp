// The overlapped reads and writes of the Windows backend, on a named pipe in message mode: a
// stand-in for a HID device that the test can make silent, slow or gone at will, through the
// same system calls a HID handle takes (ReadFile, WriteFile, GetOverlappedResult, CancelIoEx).
#include "device/hid/windows/OverlappedConnection.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "device/hid/windows/OwnedHandle.h"
#include "tests/device/Watchdog.h"

namespace hid::win {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t ReportBytes = 65;
// Long enough never to pass on a loaded machine while the test waits for something that comes.
constexpr auto Generous = 10s;

std::vector<std::uint8_t> reportFilledWith(std::uint8_t first) {
  std::vector<std::uint8_t> report(ReportBytes);
  for (std::size_t i = 0; i < report.size(); ++i) {
    report[i] = static_cast<std::uint8_t>(first + i);
  }
  return report;
}

// A pipe whose client end plays the device, opened as the backend opens a device.
class PipeDevice {
 public:
  explicit PipeDevice(DWORD bufferBytes = 4096) {
    static int serial = 0;
    name_ = L"\\\\.\\pipe\\tivolan-overlapped-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial);
    server_ = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                               bufferBytes, bufferBytes, 0, nullptr);
  }
  ~PipeDevice() { closeServer(); }

  bool created() const { return server_ != INVALID_HANDLE_VALUE; }

  OwnedHandle openClient() {
    return openDevicePath(name_, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
  }

  // The device sends a report.
  bool send(const std::vector<std::uint8_t>& report) {
    DWORD written = 0;
    return WriteFile(server_, report.data(), static_cast<DWORD>(report.size()), &written,
                     nullptr) &&
           written == report.size();
  }

  // The device takes one report; blocks until one comes.
  std::vector<std::uint8_t> receive(std::size_t capacity) {
    std::vector<std::uint8_t> report(capacity);
    DWORD read = 0;
    if (!ReadFile(server_, report.data(), static_cast<DWORD>(report.size()), &read, nullptr)) {
      return {};
    }
    report.resize(read);
    return report;
  }

  // The device goes.
  void closeServer() {
    if (server_ != INVALID_HANDLE_VALUE) {
      CloseHandle(server_);
      server_ = INVALID_HANDLE_VALUE;
    }
  }

 private:
  std::wstring name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
};

class OverlappedConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = openBackendObjectCount();
    ASSERT_TRUE(pipe_.created()) << "CreateNamedPipeW failed: " << GetLastError();
  }
  void TearDown() override {
    connection_.reset();
    EXPECT_EQ(openBackendObjectCount(), baseline_) << "a handle of the connection is still open";
  }

  void connect(std::chrono::milliseconds writeLimit = WriteTimeout) {
    OwnedHandle client = pipe_.openClient();
    ASSERT_TRUE(client) << "CreateFileW on the pipe failed: " << GetLastError();
    connection_ =
        std::make_unique<OverlappedConnection>(std::move(client), ReportBytes, writeLimit);
  }

  PipeDevice pipe_;
  std::unique_ptr<OverlappedConnection> connection_;
  std::size_t baseline_ = 0;
  test::Watchdog watchdog_{"overlapped connection test", 60s};
};

TEST_F(OverlappedConnectionTest, AReportSentBeforeTheReadIsReadWhole) {
  connect();
  const std::vector<std::uint8_t> sent = reportFilledWith(0);
  ASSERT_TRUE(pipe_.send(sent));
  std::array<std::uint8_t, ReportBytes> buffer{};
  const ReadResult result = connection_->read(buffer, Generous);
  ASSERT_EQ(result.status, ReadResult::Status::Report);
  ASSERT_EQ(result.length, ReportBytes);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()), sent);
}

TEST_F(OverlappedConnectionTest, AReportThatComesAfterATimeOutIsNotLost) {
  connect();
  std::array<std::uint8_t, ReportBytes> buffer{};
  EXPECT_EQ(connection_->read(buffer, 20ms).status, ReadResult::Status::Timeout);
  EXPECT_EQ(connection_->read(buffer, 20ms).status, ReadResult::Status::Timeout);
  // The read issued by the first call is still pending: this report completes it.
  const std::vector<std::uint8_t> sent = reportFilledWith(7);
  ASSERT_TRUE(pipe_.send(sent));
  const ReadResult result = connection_->read(buffer, Generous);
  ASSERT_EQ(result.status, ReadResult::Status::Report);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()), sent);
}

TEST_F(OverlappedConnectionTest, ReportsArriveInOrder) {
  connect();
  for (std::uint8_t first : {1, 2, 3}) {
    ASSERT_TRUE(pipe_.send(reportFilledWith(first)));
  }
  std::array<std::uint8_t, ReportBytes> buffer{};
  for (std::uint8_t first : {1, 2, 3}) {
    ASSERT_EQ(connection_->read(buffer, Generous).status, ReadResult::Status::Report);
    EXPECT_EQ(buffer[0], first);
  }
}

TEST_F(OverlappedConnectionTest, AReportLongerThanTheCallersBufferIsCut) {
  connect();
  const std::vector<std::uint8_t> sent = reportFilledWith(40);
  ASSERT_TRUE(pipe_.send(sent));
  std::array<std::uint8_t, 10> buffer{};
  const ReadResult result = connection_->read(buffer, Generous);
  ASSERT_EQ(result.status, ReadResult::Status::Report);
  ASSERT_EQ(result.length, buffer.size());
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()),
            std::vector<std::uint8_t>(sent.begin(), sent.begin() + buffer.size()));
}

TEST_F(OverlappedConnectionTest, AGoneDeviceEndsThePendingReadWithoutDataThenRefusesReads) {
  connect();
  std::array<std::uint8_t, ReportBytes> buffer{};
  ASSERT_EQ(connection_->read(buffer, 20ms).status, ReadResult::Status::Timeout);
  pipe_.closeServer();
  // The read that was pending completes with an error: dropped, no notification.
  EXPECT_EQ(connection_->read(buffer, Generous).status, ReadResult::Status::NoData);
  // The next one cannot even be issued: Failed, with the system's code for it.
  const ReadResult refused = connection_->read(buffer, Generous);
  EXPECT_EQ(refused.status, ReadResult::Status::Failed);
  EXPECT_NE(refused.errorCode, 0u);
  std::printf("read after the device went: error %lu\n",
              static_cast<unsigned long>(refused.errorCode));
}

TEST_F(OverlappedConnectionTest, AWriteDeliversTheWholeReport) {
  connect();
  const std::vector<std::uint8_t> report = reportFilledWith(100);
  EXPECT_EQ(connection_->write(report), std::optional<std::size_t>(ReportBytes));
  EXPECT_EQ(pipe_.receive(ReportBytes * 2), report);
}

TEST_F(OverlappedConnectionTest, AWriteDoesNotWaitForThePendingRead) {
  connect();
  // The input thread's read, pending for as long as the device sends nothing.
  auto reading = std::async(std::launch::async, [&] {
    std::array<std::uint8_t, ReportBytes> buffer{};
    ReadResult result;
    do {
      result = connection_->read(buffer, 100ms);
    } while (result.status == ReadResult::Status::Timeout);
    return std::pair{result, buffer};
  });
  const std::vector<std::uint8_t> report = reportFilledWith(9);
  EXPECT_EQ(connection_->write(report), std::optional<std::size_t>(ReportBytes));
  EXPECT_EQ(pipe_.receive(ReportBytes * 2), report);
  // The read was still pending throughout; the device's answer completes it.
  ASSERT_TRUE(pipe_.send(reportFilledWith(50)));
  ASSERT_EQ(reading.wait_for(Generous), std::future_status::ready);
  const auto [result, buffer] = reading.get();
  EXPECT_EQ(result.status, ReadResult::Status::Report);
  EXPECT_EQ(buffer[0], 50);
}

TEST_F(OverlappedConnectionTest, AWriteTheDeviceDoesNotTakeIsCancelledAtItsLimitAndReadsGoOn) {
  const auto limit = 200ms;
  connect(limit);
  std::array<std::uint8_t, ReportBytes> buffer{};
  ASSERT_EQ(connection_->read(buffer, 20ms).status, ReadResult::Status::Timeout);
  // Far more than the pipe holds while nobody reads the other end: the write stays pending.
  const std::vector<std::uint8_t> huge(1 << 20, 0xAB);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection_->write(huge), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf(
      "a stuck write gave up after %lld ms (limit %lld ms)\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
      static_cast<long long>(limit.count()));
  // Only the write was cancelled: the read issued before it still completes.
  const std::vector<std::uint8_t> sent = reportFilledWith(70);
  ASSERT_TRUE(pipe_.send(sent));
  const ReadResult result = connection_->read(buffer, Generous);
  ASSERT_EQ(result.status, ReadResult::Status::Report);
  EXPECT_EQ(buffer[0], 70);
}

TEST_F(OverlappedConnectionTest, ClosingWithAReadPendingReturnsAndLeavesNoHandle) {
  connect();
  std::array<std::uint8_t, ReportBytes> buffer{};
  ASSERT_EQ(connection_->read(buffer, 20ms).status, ReadResult::Status::Timeout);
  EXPECT_GT(openBackendObjectCount(), baseline_);
  connection_.reset();  // TearDown checks that every handle went with it
}

}  // namespace
}  // namespace hid::win
