// The one device link that every program holds as a member: the HID controller over a backend,
// the identity check that tells the generator from every other HID device, the binding of one
// generator, and the control reports in both directions as values. Nothing here knows a toolkit
// or a particular backend; what a program wants to hear comes through `events`.
//
// Two binding rules, chosen when the link is made:
// - FollowDevices, the window's: the handlers below (HidCtl1Arrival ... Hid_Reset) follow every
//   plug and unplug, keep the last plugged-in generator of the list bound and keep bHidDetected.
// - FirstThatOpens, for a program that binds once (tivolanctl): bind() takes the first generator
//   that opens, or the device listed under the path it was given, whatever its product string;
//   plug and unplug are reported, and a generator that arrives is bound when bindOnArrival is set.
// Both share the identity check, the write-length rule and the receive filter.
//
// Everything runs on the thread that serves the event loop; the devices' input threads hand their
// reports over through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "device/hid/HidDeviceController.h"
#include "protocol/GenState.h"

enum class BindingRule { FollowDevices, FirstThatOpens };

// What a write of the output report came to.
enum class SendOutcome {
  NotBound,        // no generator bound (or none detected): nothing was written
  Written,         // the device took the report (as many bytes as it declares)
  NoOutputReport,  // the device declares no output report: a write of no bytes
  WriteFailed,     // the system refused or the write timed out
};

class GeneratorLink {
 public:
  // What a program hears from the link. Each may be left empty.
  struct Events {
    // The binding or bHidDetected may have changed (FollowDevices): the window refreshes what
    // shows them.
    std::function<void()> UpdateControlStates;
    // An input report of the bound generator was taken in. HidInReport holds its data bytes when
    // bHidDetected was set; otherwise it holds the last report taken in before.
    std::function<void(const TReportBuffer& HidInReport)> Report;
    // A read request on a device's input channel could not be issued.
    std::function<void(hid::HidDevice& HidDev, std::uint32_t Error)> ReadError;
    // After each settled change of the binding (FollowDevices): the first plugged-in generator
    // that could not be opened while none is bound, or null. Called often; the program decides
    // whether anything new is to be said.
    std::function<void(const hid::HidDevice* refused)> GeneratorRefused;
    // Handles every pending message of the thread, the queued hand-overs and rescans among them.
    std::function<void()> ProcessMessages;
    // Runs each handler of the link; a program turns an error that escapes it into its report.
    std::function<void(const std::function<void()>& handler)> RunHandler;
    // FirstThatOpens: a generator (or the named device) was plugged in or went after the first
    // look, and one that arrived was bound (bindOnArrival).
    std::function<void(const std::string& node, const std::string& product)> Plug;
    std::function<void(const std::string& node)> Unplug;
    std::function<void(const std::string& node)> Bound;
  };

  // The controller queues its first rescan on loop; it runs at the first processing of pending
  // messages. loop must outlive the link; backend must not be null; changes may be (then only
  // the devices present at start-up and those a rescan finds are seen). devicePath
  // (FirstThatOpens only) names the one device to take.
  GeneratorLink(hid::EventLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                std::unique_ptr<hid::DeviceChangeSource> changes, BindingRule rule,
                std::optional<std::string> devicePath = std::nullopt);
  ~GeneratorLink();
  GeneratorLink(const GeneratorLink&) = delete;
  GeneratorLink& operator=(const GeneratorLink&) = delete;

  Events events;

  // The generator's identity: its IDs first (the product string is read only from a device that
  // has them), then the product word; with a device path, that device alone.
  bool IsGeneratorDevice(hid::HidDevice& HidDev);

  // --- FollowDevices: the handlers of the controller's notifications ---
  void HidCtl1Arrival(hid::HidDevice& HidDev);
  void HidCtl1DeviceUnplug(hid::HidDevice& HidDev);
  void HidCtl1Removal(hid::HidDevice& HidDev);
  void HidCtl1DeviceChange();
  bool HidCtl1Enumerate(hid::HidDevice& HidDev, std::int32_t Idx);
  // The rebinding pass: pending messages first when bPM, then an enumeration and a refresh.
  void Hid_Reset(bool bPM);

  // --- FirstThatOpens ---
  // Runs the first look at the devices and binds the first generator that opens. Empty when one
  // is bound; otherwise the reason, for the user.
  std::optional<std::string> bind();
  // While none is bound, a generator that arrives is bound.
  bool bindOnArrival = false;
  // True once the bound generator has gone.
  bool lostGenerator() const { return lost_; }
  // The bound device's node, kept after it has gone.
  const std::string& boundNode() const { return boundNode_; }

  // --- Report exchange, for both rules ---
  // Writes HidOutReport to the bound generator, with the output length the device declares
  // (report-ID byte included, never more than the buffer), while a generator is detected and
  // bound. The window ignores the outcome; a tool reports it.
  SendOutcome SendControlReport(const TReportBuffer& HidOutReport);
  // Asks the bound generator for its input report now (GET_REPORT on its control pipe) rather
  // than waiting for it to send one. The answer takes the same way as a report the generator
  // sends (HidCtl1DeviceData), so events.Report has heard it when this returns true. False when
  // none is bound or the generator does not answer: then only waiting for its report is left.
  bool RequestInputReport();
  void HidCtl1DeviceData(hid::HidDevice& HidDev, std::uint8_t ReportID, const std::uint8_t* Data,
                         std::uint16_t Size);
  void HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error);

  // The controller, and the device bound among its devices (the controller owns it).
  hid::HidDeviceController HidCtl1;
  hid::HidDevice* MyHidDev = nullptr;
  // True while a generator counts as detected.
  bool bHidDetected = false;
  // The data bytes of the last input report taken in, at the offsets of the output report; byte
  // 0, the report-ID slot, stays 0: the generator's reports carry no report ID.
  TReportBuffer HidInReport{};
  // The byte count of the last report write. Nothing reads it.
  std::uint32_t dwWritten = 0;

 private:
  void followDevices();
  void firstThatOpens();
  void runHandler(const std::function<void()>& handler);
  hid::DataHandler deviceDataHandler();

  // FollowDevices
  void releaseGoneUnboundDevice(hid::HidDevice& HidDev);
  void releaseBoundDeviceIfGone();
  bool checkOutGenerator(hid::HidDevice& HidDev);
  hid::HidDevice* firstUnopenableGenerator();
  void tellWhyNoGeneratorIsTaken();

  // FirstThatOpens
  bool tryBind(hid::HidDevice& device);
  void release();

  const BindingRule rule_;
  const std::optional<std::string> devicePath_;
  std::vector<hid::HidDevice*> candidates_;  // generators seen arriving, in listing order
  std::vector<std::string> problems_;
  std::string boundNode_;
  bool started_ = false;
  bool lost_ = false;
};
