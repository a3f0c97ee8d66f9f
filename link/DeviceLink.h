// The main window's side of the device link: finding, binding and releasing the generator, and
// exchanging control reports with it. The main window derives from TDeviceLink, so these handlers
// are the window's own; what they need of the window comes through the four hooks at the end.
// Nothing here knows Qt or a particular backend: any front end builds the link over the backend
// and event loop it chooses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "device/hid/HidDeviceController.h"
#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"

// The byte count of the last report write. Nothing reads it.
extern std::uint32_t dwWritten;

class TDeviceLink {
 public:
  // The controller queues its initial rescan on loop; it runs at the first message processing.
  // backend must not be null; changes may be, and then only the devices present at the start and
  // those a rescan finds are seen.
  TDeviceLink(std::unique_ptr<hid::EventLoop> loop, std::unique_ptr<hid::HidBackend> backend,
              std::unique_ptr<hid::DeviceChangeSource> changes);
  virtual ~TDeviceLink();
  TDeviceLink(const TDeviceLink&) = delete;
  TDeviceLink& operator=(const TDeviceLink&) = delete;

  // Discovery and binding.
  bool IsGeneratorDevice(hid::HidDevice& HidDev);
  void HidCtl1Arrival(hid::HidDevice& HidDev);
  void HidCtl1DeviceUnplug(hid::HidDevice& HidDev);
  void HidCtl1Removal(hid::HidDevice& HidDev);
  void HidCtl1DeviceChange();
  bool HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx);
  void Hid_Reset(bool bPM);

  // Report exchange.
  void SendControlReport();
  void HidCtl1DeviceData(hid::HidDevice& HidDev, std::uint8_t ReportID, const std::uint8_t* Data,
                         std::uint16_t Size);
  void HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error);

 private:
  // Declared before HidCtl1, which posts to it.
  std::unique_ptr<hid::EventLoop> loop_;

 public:
  hid::HidDeviceController HidCtl1;
  // The bound device, one of HidCtl1's; the controller owns it.
  hid::HidDevice* MyHidDev = nullptr;

 protected:
  // What the device link needs of the window.
  virtual void UpdateControlStates() = 0;
  virtual void ApplyGenStateToControls() = 0;
  // Sets the text of the status bar's message panel (panel 1).
  virtual void ShowStatusMessage(const std::u16string& text) = 0;
  // Tells why a generator present on the machine is not taken, on the status bar's message
  // panel; an empty text, once it is taken or gone, clears what was shown.
  virtual void ShowOpenFailure(const std::u16string& text) { ShowStatusMessage(text); }
  // Handles every pending window message, the queued hand-overs and rescans among them.
  virtual void ProcessMessages() = 0;
  // Runs a handler of the program; the window turns an escaping exception into its error report.
  virtual void RunHandler(const std::function<void()>& handler) { handler(); }

 private:
  hid::DataHandler deviceDataHandler();
  void releaseGoneUnboundDevice(hid::HidDevice& HidDev);
  bool checkOutGenerator(hid::HidDevice& HidDev);
  hid::HidDevice* firstUnopenableGenerator();
  void showWhyNoGeneratorIsTaken();

  // The text showWhyNoGeneratorIsTaken last put on the status bar, empty when none: the same
  // situation is not told again at every rescan.
  std::u16string openFailureShown_;
};
