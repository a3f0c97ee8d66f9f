#include "device/hid/hidapi/BoundedWriter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace hid {
namespace {

using Report = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// What the sink has seen, shared with the test: the sink itself belongs to the writer.
struct SinkLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Report> writes;  // every report the sink was asked to write, in order
  std::size_t returned = 0;    // how many of them have come back
  bool stall = false;          // while true, writes do not come back
  std::optional<std::size_t> answer;
  bool answerWithSize = true;
  std::promise<void> closed;

  void release() {
    {
      std::lock_guard lock(mutex);
      stall = false;
    }
    changed.notify_all();
  }
  void waitReturned(std::size_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return returned >= count; });
  }
};

class FakeSink final : public ReportSink {
 public:
  explicit FakeSink(std::shared_ptr<SinkLog> log) : log_(std::move(log)) {}
  ~FakeSink() override { log_->closed.set_value(); }

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    std::unique_lock lock(log_->mutex);
    log_->writes.emplace_back(report.begin(), report.end());
    log_->changed.wait(lock, [&] { return !log_->stall; });
    ++log_->returned;
    log_->changed.notify_all();
    return log_->answerWithSize ? std::optional<std::size_t>(report.size()) : log_->answer;
  }

 private:
  std::shared_ptr<SinkLog> log_;
};

Report pattern(std::uint8_t first) {
  Report report(65);
  for (std::size_t i = 0; i < report.size(); ++i) {
    report[i] = static_cast<std::uint8_t>(first + i);
  }
  return report;
}

// Long enough that a sink which has been released always finishes within it, even under
// sanitizers; the stalled cases wait it out once per write.
constexpr auto Limit = 200ms;

TEST(BoundedWriterTest, WritesTheWholeReportAndReturnsTheSinksCount) {
  auto log = std::make_shared<SinkLog>();
  BoundedWriter writer(std::make_unique<FakeSink>(log), Limit);
  const Report report = pattern(0);
  EXPECT_EQ(writer.write(report), 65u);
  EXPECT_EQ(writer.write(pattern(7)), 65u);
  std::lock_guard lock(log->mutex);
  ASSERT_EQ(log->writes.size(), 2u);
  EXPECT_EQ(log->writes[0], report);
  EXPECT_EQ(log->writes[1], pattern(7));
}

TEST(BoundedWriterTest, AFailedSystemWriteIsAFailedWrite) {
  auto log = std::make_shared<SinkLog>();
  log->answerWithSize = false;
  log->answer = std::nullopt;
  BoundedWriter writer(std::make_unique<FakeSink>(log), Limit);
  EXPECT_EQ(writer.write(pattern(0)), std::nullopt);
}

TEST(BoundedWriterTest, AStuckWriteFailsAndBlocksNoLaterWriteOnceItReturns) {
  auto log = std::make_shared<SinkLog>();
  log->stall = true;
  BoundedWriter writer(std::make_unique<FakeSink>(log), Limit);

  EXPECT_EQ(writer.write(pattern(1)), std::nullopt);  // the device does not take it
  // Still stuck: this one fails too, and is never handed to the device later.
  EXPECT_EQ(writer.write(pattern(2)), std::nullopt);

  log->release();
  log->waitReturned(1);
  EXPECT_EQ(writer.write(pattern(3)), 65u);

  std::lock_guard lock(log->mutex);
  ASSERT_EQ(log->writes.size(), 2u);
  EXPECT_EQ(log->writes[0], pattern(1));
  EXPECT_EQ(log->writes[1], pattern(3));
}

TEST(BoundedWriterTest, DestroyingTheWriterDoesNotWaitForAStuckWrite) {
  auto log = std::make_shared<SinkLog>();
  log->stall = true;
  std::future<void> closed = log->closed.get_future();
  {
    BoundedWriter writer(std::make_unique<FakeSink>(log), Limit);
    EXPECT_EQ(writer.write(pattern(1)), std::nullopt);
  }  // returns although the write is still stuck: were it waiting, this test would hang
  EXPECT_EQ(closed.wait_for(0s), std::future_status::timeout);  // the sink is still in use
  log->release();
  closed.wait();  // the left-behind thread closes the sink once the write is back
  std::lock_guard lock(log->mutex);
  EXPECT_EQ(log->returned, 1u);
}

}  // namespace
}  // namespace hid
