// The one device link that every program holds as a member: the HID controller over a backend,
// the identity check that tells the generator from every other HID device, the generator bound
// among the devices, and the control reports in both directions as values. Nothing here knows a
// toolkit or a particular backend; what a program wants to hear comes through `events`.
//
// One way to fail: what a user or a device can cause (no generator bound, a write the system
// refuses, a generator that does not answer) comes back as base::Result with LinkProblem, or with
// the binding rule's own problem. Exceptions only for a link made without a backend, and for
// whatever a program's handler throws, which its RunHandler turns into its report.
//
// Which generator is bound is decided by one of two binding rules, each a class of its own that
// the program constructs over its link, right after it:
// - FollowDevicesBinding, the window's (and the SCPI daemon's): follows every plug and unplug and
//   keeps the last plugged-in generator of the list bound.
// - FirstThatOpensBinding, for a program that binds once (tivolanctl, the response window).
// Both share the identity check, the write-length rule and the receive filter below; they are the
// only code that changes the binding.
//
// Everything runs on the thread that serves the event loop; the devices' input threads hand their
// reports over through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Result.h"
#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "device/hid/HidDeviceController.h"
#include "protocol/GenState.h"

class FollowDevicesBinding;
class FirstThatOpensBinding;

// Why a report could not be exchanged with the generator.
enum class LinkProblem {
  NotBound,        // no generator bound (or none detected): nothing was written or asked
  NoOutputReport,  // the device declares no output report: a write of no bytes
  WriteFailed,     // the system refused the write or it timed out
  NoAnswer,        // the generator did not answer GET_REPORT with a whole report
};

// The latest input report taken in, as a value.
struct LatestReport {
  // The data bytes at the offsets of the output report; byte 0, the report-ID slot, stays 0.
  TReportBuffer HidInReport{};
  // How many reports of the bound generator the link has taken in so far; 0: none yet. A program
  // that remembers a count knows whether a newer report has come since.
  std::uint64_t count = 0;
};

class GeneratorLink {
 public:
  // What a program hears from the link. Each may be left empty.
  struct Events {
    // The binding or the detection flag may have changed (FollowDevicesBinding): the window
    // refreshes what shows them.
    std::function<void()> UpdateControlStates;
    // An input report of the bound generator was taken in. HidInReport holds its data bytes when
    // a generator was detected; otherwise it holds the last report taken in before.
    std::function<void(const TReportBuffer& HidInReport)> Report;
    // A read request on a device's input channel could not be issued.
    std::function<void(hid::HidDevice& HidDev, std::uint32_t Error)> ReadError;
    // After each settled change of the binding (FollowDevicesBinding): the first plugged-in
    // generator that could not be opened while none is bound, or null. Called often; the program
    // decides whether anything new is to be said.
    std::function<void(const hid::HidDevice* refused)> GeneratorRefused;
    // Handles every pending message of the thread, the queued hand-overs and rescans among them.
    std::function<void()> ProcessMessages;
    // Runs each handler of the link; a program turns an error that escapes it into its report.
    std::function<void(const std::function<void()>& handler)> RunHandler;
    // FirstThatOpensBinding: a generator (or the named device) was plugged in or went after the
    // first look, and one that arrived was bound.
    std::function<void(const std::string& node, const std::string& product)> Plug;
    std::function<void(const std::string& node)> Unplug;
    std::function<void(const std::string& node)> Bound;
  };

  // The controller queues its first rescan on loop; it runs at the first processing of pending
  // messages, by which time the program has made its binding rule. loop must outlive the link;
  // backend must not be null; changes may be (then only the devices present at start-up and those
  // a rescan finds are seen).
  GeneratorLink(hid::EventLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                std::unique_ptr<hid::DeviceChangeSource> changes);
  ~GeneratorLink();
  GeneratorLink(const GeneratorLink&) = delete;
  GeneratorLink& operator=(const GeneratorLink&) = delete;

  Events events;

  // The generator's identity: its IDs first (the product string is read only from a device that
  // has them), then the product word.
  bool IsGeneratorDevice(hid::HidDevice& HidDev);

  // --- The binding, as the program sees it ---
  // A generator is detected and bound: reports are written to it and taken from it.
  bool isBound() const { return bHidDetected && MyHidDev != nullptr; }
  // The detection flag, which the window's label shows (bHidDetected).
  bool detected() const { return bHidDetected; }
  // The bound device (MyHidDev), or null; the controller owns it. Its node is instanceId().
  const hid::HidDevice* boundDevice() const { return MyHidDev; }
  // The bound device's serial number and product string as it reports them, UTF-8 and UTF-16;
  // empty when none is bound.
  std::string boundSerialNumber();
  std::u16string boundProductName();
  // The controller's devices, for a look at them (the tests, a listing).
  const hid::HidDeviceController& controller() const { return HidCtl1; }

  // --- Report exchange ---
  // Writes HidOutReport to the bound generator, with the output length the device declares
  // (report-ID byte included, never more than the buffer), while a generator is detected and
  // bound. The window ignores the outcome; a tool reports it.
  base::Result<void, LinkProblem> SendControlReport(const TReportBuffer& HidOutReport);
  // The byte count of the last report write.
  std::uint32_t lastWriteLength() const { return dwWritten; }
  // Asks the bound generator for its input report now (GET_REPORT on its control pipe) rather
  // than waiting for it to send one. The answer takes the same way as a report the generator
  // sends (HidCtl1DeviceData, run by events.RunHandler), so events.Report has heard it and
  // latestReport() holds it when this succeeds. NotBound or NoAnswer: then only waiting for the
  // generator's report is left.
  base::Result<void, LinkProblem> RequestInputReport();
  LatestReport latestReport() const { return {HidInReport, reportCount_}; }

  // The handlers of the devices' input channels.
  void HidCtl1DeviceData(const hid::HidDevice& HidDev, std::uint8_t ReportID,
                         const std::uint8_t* Data, std::uint16_t Size);
  void HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error);

  // --- What the window does to the link besides the binding rule ---
  // Start-up: nothing detected, the input report clear (its count stays).
  void clearDetection();
  // Closing: forgets the bound device; nothing is sent any more, and nothing is checked in.
  void forgetBoundDevice() { MyHidDev = nullptr; }
  // Sets the detection flag without a binding pass: for the tests that show the window's states,
  // or the link's, with and without a generator detected.
  void forceDetected(bool detected) { bHidDetected = detected; }
  // What a device-change notification does: the controller looks at the devices again. For a
  // program without a change source, and the tests that play one.
  void rescan() { HidCtl1.rescan(); }

 private:
  friend class FollowDevicesBinding;
  friend class FirstThatOpensBinding;

  // A report as the input channel hands it over, for HidCtl1DeviceData.
  struct ReportParts {
    const hid::HidDevice& device;
    std::uint8_t reportId;
    const std::uint8_t* data;
    std::uint16_t size;
  };
  void runHandler(const std::function<void()>& handler);
  hid::DataHandler deviceDataHandler();
  void deliver(const ReportParts& report);

  // The controller, and the device bound among its devices (the controller owns it).
  hid::HidDeviceController HidCtl1;
  hid::HidDevice* MyHidDev = nullptr;
  // True while a generator counts as detected.
  bool bHidDetected = false;
  // The data bytes of the last input report taken in, at the offsets of the output report; byte
  // 0, the report-ID slot, stays 0: the generator's reports carry no report ID.
  TReportBuffer HidInReport{};
  std::uint64_t reportCount_ = 0;
  std::uint32_t dwWritten = 0;
  // The answer of the last GET_REPORT request: its room serves the next.
  std::vector<std::uint8_t> requestedReport_;
};
