// The input thread of one checked-out device: reads its input reports one at a time and hands
// each report, and each read request that fails, over to the window's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "device/hid/EventLoop.h"
#include "device/hid/HandOver.h"
#include "device/hid/HidBackend.h"

namespace hid {

struct ReadTiming {
  // How long one read waits before the thread looks for a stop request again, and the pause
  // after a read request that failed.
  std::chrono::milliseconds threadSleepTime{100};
  // Pause after each completed read; 0 issues the next read at once.
  std::chrono::milliseconds pollingDelayTime{0};
};

class HidDeviceReadThread {
 public:
  // Both run on the window's thread, one at a time, while the input thread waits.
  struct Handlers {
    // A report of `length` (>= 1) bytes, report-ID byte first; the bytes stay valid and untouched
    // until the call returns.
    std::function<void(const std::uint8_t* report, std::size_t length)> onReport;
    std::function<void(std::uint32_t errorCode)> onReadFailed;
  };

  // Starts the thread. connection and loop must outlive it (until join()).
  HidDeviceReadThread(BackendConnection& connection, std::uint16_t reportLength, EventLoop& loop,
                      ReadTiming timing, Handlers handlers);
  // Stops a thread that still runs without calling any handler, and joins it.
  ~HidDeviceReadThread();

  HidDeviceReadThread(const HidDeviceReadThread&) = delete;
  HidDeviceReadThread& operator=(const HidDeviceReadThread&) = delete;

  // Window thread: see HandOver::stopServing. On true the thread has ended; join() follows.
  bool stopServing();
  // Window thread: see HandOver::stopDropping. The thread has ended on return.
  void stopDropping();
  void join();
  bool ended() const;
  // True while one of the handlers runs on the window's thread.
  bool isHandingOver() const;

 private:
  void run();

  BackendConnection& connection_;
  ReadTiming timing_;
  Handlers handlers_;
  std::vector<std::uint8_t> buffer_;
  std::shared_ptr<HandOver> handOver_;
  std::thread thread_;  // last: starts once everything above is set up
};

}  // namespace hid
