// A HID backend that counts the input reports read through it and passes everything on to the
// backend it wraps. The panel's input thread waits until the window's thread has handled each
// report before it reads the next, so the reads are the reports absorbed through the whole path:
// input thread, hand-over, HidCtl1DeviceData, DecodeInReport, ApplyGenStateToControls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/vm/AbsorptionWindow.h"
#include "device/hid/HidBackend.h"

namespace bench {

class AbsorptionMeter : public hid::HidBackend {
 public:
  // Measures one window a stream: prints a window's figures on standard output once it has
  // closed, from the input thread that closed it (printing there needs nothing of the window,
  // which may be closing by then), and opens the next at the next stream's first report.
  // paintsSoFar, callable from any thread, counts the widgets' paints, so that the figures tell
  // how many the reports cost.
  AbsorptionMeter(std::unique_ptr<hid::HidBackend> wrapped, std::chrono::duration<double> limit,
                  std::function<std::uint64_t()> paintsSoFar);

  std::vector<hid::BackendDeviceInfo> listDevices() override;
  hid::OpenResult open(const std::string& instanceId) override;
  std::optional<std::u16string> productString(const std::string& instanceId) override;
  hid::HidCaps caps(const std::string& instanceId) override;

 private:
  class Connection;
  void afterRead(bool gotReport);

  std::unique_ptr<hid::HidBackend> wrapped_;
  std::function<std::uint64_t()> paintsSoFar_;
  std::chrono::duration<double> limit_;
  // One input thread at a time in practice (one device); a re-plugged device's new thread and
  // any other checked-out device's still go through the lock.
  std::mutex mutex_;
  AbsorptionWindow window_;
  std::uint64_t paintsAtOpen_ = 0;
};

}  // namespace bench
