// One HID device of a HidDeviceController's list. The controller creates, owns and discards device
// objects; the program only refers to them. Every member runs on the window's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/hid/HidBackend.h"
#include "device/hid/HidDeviceReadThread.h"

namespace hid {

class HidDevice;
class HidDeviceController;

// The handler of an input report: ReportID is the first byte read, Data the bytes after it, Size
// their count. Data points into the input thread's buffer and is valid only during the call.
using DataHandler = std::function<void(HidDevice& HidDev, std::uint8_t ReportID,
                                       const std::uint8_t* Data, std::uint16_t Size)>;
// The handler of a read request that could not be issued; Error is the system's error code.
using DataErrorHandler = std::function<void(HidDevice& HidDev, std::uint32_t Error)>;

class HidDevice {
 public:
  struct TAttributes {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
  };

  ~HidDevice();
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  // The USB IDs, read when the device was discovered.
  const TAttributes& Attributes() const { return attributes_; }
  // The product string, at most 254 UTF-16 characters. Read from the device on the first request
  // made while it is plugged in and either checked out or being reported, then kept. Empty when
  // it cannot be read (or may not be read yet); the next request then reads again.
  std::u16string ProductName();
  // The serial number string, read and kept by the same rules; empty when the device has none.
  std::u16string SerialNumber();
  // True from discovery until the rescan that finds the device gone.
  bool IsPluggedIn() const { return pluggedIn_; }
  bool IsCheckedOut() const { return checkedOut_; }
  // Checks the device out when it is plugged in, free and can be opened for reading and
  // writing: opens it and starts its input thread when it has a data handler. Otherwise changes
  // nothing and returns false; a failed open is kept in openFailure().
  bool CheckOut();
  // The report lengths; all zeros when they cannot be read. Kept once read.
  HidCaps Caps();
  // Writes ToWrite bytes from Report in one blocking write, bounded by WriteTimeout. Opens the
  // device first when it is not open. False when it cannot be opened or the write fails.
  bool WriteFile(const std::uint8_t* Report, std::uint32_t ToWrite, std::uint32_t& BytesWritten);
  // Asks the device for its input report (GET_REPORT) into Report, report-ID byte first. Opens the
  // device first when it is not open. The byte count, or nothing when the device cannot be
  // opened or does not answer.
  std::optional<std::size_t> GetInputReport(std::uint8_t* Report, std::uint32_t Length);

  // Setting a handler on a checked-out device that can be opened starts its input thread when
  // none runs; a running thread is left alone. Every device starts with the controller's
  // OnDeviceData and OnDeviceDataError.
  void SetOnData(DataHandler handler);
  const DataHandler& OnData() const { return onData_; }
  void SetOnDataError(DataErrorHandler handler);
  const DataErrorHandler& OnDataError() const { return onDataError_; }

  // Fires when a rescan finds the device gone, at most once in the device's life. Every device
  // starts with the controller's OnDeviceUnplug.
  std::function<void(HidDevice&)> OnUnplug;

  // The backend's identity of the device (a hidraw path, a simulated id, ...).
  const std::string& instanceId() const { return instanceId_; }
  // Tells this device from another listed later under the same instanceId.
  const std::string& instanceTag() const { return instanceTag_; }
  // Why the last attempt to open the device failed; nothing once an open has succeeded, or
  // before any was made.
  const std::optional<OpenFailure>& openFailure() const { return openFailure_; }
  // True while the device's input thread runs.
  bool hasReadThread() const { return readThread_ != nullptr; }
  // True while a rescan, an enumeration or an arrival or removal notification reports it.
  bool isBeingReported() const { return reportDepth_ > 0; }

 private:
  friend class HidDeviceController;

  HidDevice(HidDeviceController& controller, BackendDeviceInfo info, std::uint64_t serial,
            ReadTiming timing);

  using DeviceStringRead =
      std::optional<std::u16string> (HidBackend::*)(const std::string& instanceId);
  std::u16string readDeviceString(std::optional<std::u16string>& kept, DeviceStringRead read);
  bool openConnection();
  void startReadThreadIfPossible();
  void deliverReport(const std::uint8_t* report, std::size_t length);
  void deliverReadFailure(std::uint32_t errorCode);

  HidDeviceController* controller_;
  const std::string instanceId_;
  const std::string instanceTag_;
  const TAttributes attributes_;
  const std::uint64_t serial_;  // unique per controller, so a discarded device is never mistaken
  const ReadTiming timing_;
  bool pluggedIn_ = true;
  bool checkedOut_ = false;
  bool checkingIn_ = false;
  bool unplugFired_ = false;
  int reportDepth_ = 0;
  std::optional<std::u16string> productName_;
  std::optional<std::u16string> serialNumber_;
  std::optional<HidCaps> caps_;
  std::optional<OpenFailure> openFailure_;
  DataHandler onData_;
  DataErrorHandler onDataError_;
  // Destroyed in reverse order: the thread, which reads through the connection, goes first.
  std::unique_ptr<BackendConnection> connection_;
  std::unique_ptr<HidDeviceReadThread> readThread_;
};

}  // namespace hid
