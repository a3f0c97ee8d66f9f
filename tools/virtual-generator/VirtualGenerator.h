// The virtual generator itself: the channel model behind a uhid device, answering the kernel's
// requests, carrying out commands, logging what happens.
// The one way to fail in tools/: a base::Result whose problem is the text the user reads (a wrong
// command line or --dut, a wrong command on standard input). The exceptions: /dev/uhid, the timer
// and the sound device failing throw std::system_error or std::runtime_error, which the program
// logs (a command's) or ends on with status 1 (the device gone); a wrong generator number is a
// broken invariant (std::out_of_range).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tools/virtual-generator/EventLog.h"
#include "tools/virtual-generator/GeneratorCommand.h"
#include "tools/virtual-generator/GeneratorModel.h"
#include "tools/virtual-generator/UhidDevice.h"

class VirtualGenerator {
 public:
  VirtualGenerator(UhidDevice& uhid, EventLog& log, DeviceIdentity identity, bool answer);
  ~VirtualGenerator();
  VirtualGenerator(const VirtualGenerator&) = delete;
  VirtualGenerator& operator=(const VirtualGenerator&) = delete;

  void plug();
  void unplug();
  // Serves every event the kernel has waiting.
  void serveKernel();
  // Carries out a command other than quit, sleep and help, which belong to the command loop.
  void run(const GeneratorCommand& command);
  // Whether GET_REPORT requests for the input report are answered (they are by default).
  void setAnswersGetReport(bool on) { answerGetReport_ = on; }

  // Readable while a stream is due to send; call onStreamTimer() then.
  int streamTimerFd() const { return streamTimerFd_; }
  bool streaming() const { return streamRatePerSecond_ != 0; }
  void onStreamTimer();

  // The channels as they stand, for what renders their sound.
  const GeneratorModel& model() const { return model_; }

 private:
  void handleKernelEvent(const uhid_event& event);
  // Applies an output report; logs and refuses one that is not the generator's.
  bool takeOutput(std::span<const std::uint8_t> report);
  void answerOutput();
  // False while unplugged.
  bool sendInput(std::span<const std::uint8_t> report);
  void sendLogged(std::span<const std::uint8_t> report);
  void sendState();
  void startStream(const StreamCommand& command);
  void stopStream();

  UhidDevice& uhid_;
  EventLog& log_;
  DeviceIdentity identity_;
  GeneratorModel model_;
  bool answer_;
  bool answerGetReport_ = true;
  int streamTimerFd_ = -1;
  std::uint32_t streamRatePerSecond_ = 0;
  std::optional<std::uint64_t> streamLeft_;  // nothing: until stopped
  std::uint64_t streamSent_ = 0;
  std::uint64_t streamDropped_ = 0;
};
