// How a connection turns hidapi's reads into the controller's: report-ID first, failures with a
// code, never a byte beyond the caller's buffer.
#include "device/hid/hidapi/HidapiConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <string>

namespace hid {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Status = ReadResult::Status;

// Plays hid_read_timeout: delivers `report` (or returns `count` with errno set to `error`).
struct ScriptedRead {
  Bytes report;
  int count = 0;  // used when report is empty
  int error = 0;  // errno left behind by a failure
};

class ScriptedSource final : public ReportSource {
 public:
  ScriptedSource(ScriptedRead script, int* timeoutSeen)
      : script_(std::move(script)), timeoutSeen_(timeoutSeen) {}
  int read(std::span<std::uint8_t> into, int timeoutMs) override {
    *timeoutSeen_ = timeoutMs;
    if (!script_.report.empty()) {
      // hidraw cuts a report to the room given, as read(2) does.
      const std::size_t n = std::min(script_.report.size(), into.size());
      std::copy_n(script_.report.begin(), n, into.begin());
      return static_cast<int>(n);
    }
    if (script_.count < 0 && script_.error != 0) {
      errno = script_.error;
    }
    return script_.count;
  }

 private:
  ScriptedRead script_;
  int* timeoutSeen_;
};

class NoSink final : public ReportSink {
 public:
  std::optional<std::size_t> write(std::span<const std::uint8_t>) override { return std::nullopt; }
};

Bytes counting(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

struct Case {
  std::string name;
  bool usesReportIds;
  ScriptedRead script;
  std::size_t bufferSize;
  ReadResult expected;
  Bytes expectedBytes;  // the first expected.length bytes of the caller's buffer
};

TEST(HidapiConnectionTest, ReadTable) {
  const Bytes data64 = counting(64, 1);
  // The report-ID byte 0, then the 64 data bytes.
  Bytes generatorReport(1 + data64.size(), 0);
  std::copy(data64.begin(), data64.end(), generatorReport.begin() + 1);
  const std::vector<Case> table = {
      {"report without ID gets its 0 byte back",
       false,
       {data64},
       65,
       {Status::Report, 65, 0},
       generatorReport},
      {"numbered report passes as read",
       true,
       {{5, 0xAA, 0xBB}},
       65,
       {Status::Report, 3, 0},
       {5, 0xAA, 0xBB}},
      {"report longer than the caller's buffer is cut",
       false,
       {data64},
       10,
       {Status::Report, 10, 0},
       Bytes(generatorReport.begin(), generatorReport.begin() + 10)},
      {"no room at all", false, {data64}, 0, {Status::NoData, 0, 0}, {}},
      {"nothing within the time-out", false, {{}, 0}, 65, {Status::Timeout, 0, 0}, {}},
      {"failure with the system's code",
       false,
       {{}, -1, EPIPE},
       65,
       {Status::Failed, 0, static_cast<std::uint32_t>(EPIPE)},
       {}},
      // hidapi 0.13 returns -1 without errno when hidraw hangs up on an unplugged device.
      {"gone device without a code",
       true,
       {{}, -1, 0},
       65,
       {Status::Failed, 0, static_cast<std::uint32_t>(EIO)},
       {}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    int timeoutSeen = -1;
    HidapiConnection connection(std::make_unique<ScriptedSource>(c.script, &timeoutSeen),
                                c.usesReportIds, std::make_unique<NoSink>(), 100ms);
    Bytes buffer(c.bufferSize, 0xEE);
    errno = ENOENT;  // stale, from some earlier call: must not be reported
    const ReadResult got = connection.read(buffer, 100ms);
    EXPECT_EQ(timeoutSeen, 100);
    EXPECT_EQ(got.status, c.expected.status);
    EXPECT_EQ(got.length, c.expected.length);
    EXPECT_EQ(got.errorCode, c.expected.errorCode);
    ASSERT_LE(got.length, buffer.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got.length)),
              c.expectedBytes);
  }
}

TEST(HidapiConnectionTest, TimeOutsOutsideWhatHidapiTakesAreClamped) {
  int timeoutSeen = -1;
  HidapiConnection connection(std::make_unique<ScriptedSource>(ScriptedRead{}, &timeoutSeen), false,
                              std::make_unique<NoSink>(), 100ms);
  Bytes buffer(65);
  connection.read(buffer, -5ms);  // hidapi would wait forever on a negative time-out
  EXPECT_EQ(timeoutSeen, 0);
  connection.read(buffer, std::chrono::milliseconds(std::int64_t{1} << 40));
  EXPECT_EQ(timeoutSeen, INT_MAX);
}

}  // namespace
}  // namespace hid

namespace hid {
namespace {

// Plays hid_get_input_report: answers with `answer` (report-ID byte first), or fails with -1.
class ScriptedRequester final : public ReportRequester {
 public:
  ScriptedRequester(std::optional<Bytes> answer, int* askedId, std::size_t* askedLength)
      : answer_(std::move(answer)), askedId_(askedId), askedLength_(askedLength) {}
  int getInputReport(std::span<std::uint8_t> into) override {
    *askedId_ = into[0];
    *askedLength_ = into.size();
    if (!answer_) {
      return -1;
    }
    const std::size_t n = std::min(answer_->size(), into.size());
    std::copy_n(answer_->begin(), n, into.begin());
    return static_cast<int>(n);
  }

 private:
  std::optional<Bytes> answer_;
  int* askedId_;
  std::size_t* askedLength_;
};

TEST(HidapiConnectionTest, GetInputReportTable) {
  Bytes report65 = counting(65, 0);
  struct GetCase {
    std::string name;
    bool hasRequester;
    std::optional<Bytes> answer;
    std::size_t bufferSize;
    std::optional<std::size_t> expectedLength;
  };
  const GetCase cases[] = {
      {"the device answers with its report", true, report65, 65, 65},
      {"an answer longer than the buffer is cut", true, report65, 10, 10},
      {"the device refuses", true, std::nullopt, 65, std::nullopt},
      {"an empty answer is none", true, Bytes{}, 65, std::nullopt},
      {"no handle for requests", false, report65, 65, std::nullopt},
      // hidraw's request has a 14-bit length: a longer one never reaches the device.
      {"a buffer past hidraw's longest request", true, report65, 20000, 65},
  };
  for (const auto& c : cases) {
    int askedId = -1;
    std::size_t askedLength = 0;
    auto requester = c.hasRequester
                         ? std::make_unique<ScriptedRequester>(c.answer, &askedId, &askedLength)
                         : nullptr;
    int timeoutSeen = 0;
    HidapiConnection connection(std::make_unique<ScriptedSource>(ScriptedRead{}, &timeoutSeen),
                                false, std::make_unique<NoSink>(), 10ms, std::move(requester));
    Bytes buffer(c.bufferSize, 0xEE);
    const auto length = connection.getInputReport(buffer);
    EXPECT_EQ(length, c.expectedLength) << c.name;
    if (c.hasRequester) {
      EXPECT_EQ(askedId, 0) << c.name << ": the generator's reports have no ID, so ID 0 is asked";
      EXPECT_EQ(askedLength, std::min<std::size_t>(c.bufferSize, 16383))
          << c.name << ": asked for the room the caller has";
    }
    if (length) {
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(*length),
                             c.answer->begin()))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace hid
