#include "tools/virtual-generator/VirtualGenerator.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "tools/virtual-generator/HexBytes.h"

namespace {

// A vendor-defined collection with one 64-byte input and one 64-byte output report and no report
// IDs, as the real generator declares.
constexpr std::uint8_t GeneratorReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,        // Usage (0x01)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x02,        //   Usage (0x02)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x03,        //   Usage (0x03)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// Reports without report IDs still travel with report number 0 in GET_REPORT replies.
constexpr std::uint8_t NoReportId = 0;
constexpr std::uint16_t ReplyOk = 0;
constexpr std::uint16_t ReplyIoError = EIO;
constexpr long NanosPerSecond = 1'000'000'000;

const char* reportTypeName(std::uint8_t type) {
  switch (type) {
    case UHID_FEATURE_REPORT:
      return "feature";
    case UHID_OUTPUT_REPORT:
      return "output";
    case UHID_INPUT_REPORT:
      return "input";
  }
  return "unknown";
}

std::string hexNumber(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace

VirtualGenerator::VirtualGenerator(UhidDevice& uhid, EventLog& log, DeviceIdentity identity,
                                   bool answer)
    : uhid_(uhid), log_(log), identity_(std::move(identity)), answer_(answer) {
  streamTimerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (streamTimerFd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "timerfd_create");
  }
}

VirtualGenerator::~VirtualGenerator() {
  ::close(streamTimerFd_);
}

void VirtualGenerator::plug() {
  if (uhid_.created()) {
    log_.write("ERROR plug: already plugged");
    return;
  }
  uhid_.create(identity_, GeneratorReportDescriptor);
  log_.write("PLUG vendor=" + hexNumber(identity_.vendorId) +
             " product=" + hexNumber(identity_.productId) + " name=\"" + identity_.name + "\"");
}

void VirtualGenerator::unplug() {
  if (!uhid_.created()) {
    log_.write("ERROR unplug: not plugged");
    return;
  }
  uhid_.destroy();
  log_.write("UNPLUG");
}

void VirtualGenerator::serveKernel() {
  while (const auto event = uhid_.readEvent()) {
    handleKernelEvent(*event);
  }
}

void VirtualGenerator::handleKernelEvent(const uhid_event& event) {
  switch (event.type) {
    case UHID_START:
      log_.write("START");
      break;
    case UHID_STOP:
      log_.write("STOP");
      break;
    case UHID_OPEN:
      log_.write("OPEN");
      break;
    case UHID_CLOSE:
      log_.write("CLOSE");
      break;
    case UHID_OUTPUT: {
      const auto& output = event.u.output;
      const std::span<const std::uint8_t> report(output.data,
                                                 std::min<std::size_t>(output.size, UHID_DATA_MAX));
      log_.write("OUT " + formatHex(report));
      if (output.rtype != UHID_OUTPUT_REPORT) {
        log_.write(std::string("REJECTED report type ") + reportTypeName(output.rtype));
        break;
      }
      if (takeOutput(report)) {
        answerOutput();
      }
      break;
    }
    case UHID_SET_REPORT: {
      const auto& request = event.u.set_report;
      const std::span<const std::uint8_t> report(
          request.data, std::min<std::size_t>(request.size, UHID_DATA_MAX));
      log_.write(std::string("SET_REPORT type=") + reportTypeName(request.rtype) +
                 " number=" + std::to_string(request.rnum) + " " + formatHex(report));
      // The generator has output and input reports only.
      const bool taken = request.rtype == UHID_OUTPUT_REPORT && takeOutput(report);
      // The kernel holds the writer until this reply comes.
      uhid_.replySetReport(request.id, taken ? ReplyOk : ReplyIoError);
      if (taken) {
        answerOutput();
      }
      break;
    }
    case UHID_GET_REPORT: {
      const auto& request = event.u.get_report;
      log_.write(std::string("GET_REPORT type=") + reportTypeName(request.rtype) +
                 " number=" + std::to_string(request.rnum));
      if (request.rtype != UHID_INPUT_REPORT || !answerGetReport_) {
        log_.write("GET_REPORT refused");
        uhid_.replyGetReport(request.id, ReplyIoError, {});
        break;
      }
      std::array<std::uint8_t, ReportDataLength + 1> reply{NoReportId};
      const ReportData state = model_.inputReport();
      std::copy(state.begin(), state.end(), reply.begin() + 1);
      uhid_.replyGetReport(request.id, ReplyOk, reply);
      break;
    }
    default:
      log_.write("KERNEL event " + std::to_string(event.type));
      break;
  }
}

bool VirtualGenerator::takeOutput(std::span<const std::uint8_t> report) {
  const auto verdict = model_.applyOutputReport(report);
  if (verdict != OutputVerdict::Applied) {
    log_.write(std::string("REJECTED ") + describe(verdict));
    return false;
  }
  return true;
}

void VirtualGenerator::answerOutput() {
  if (answer_) {
    sendState();
  }
}

bool VirtualGenerator::sendInput(std::span<const std::uint8_t> report) {
  if (!uhid_.created()) {
    return false;
  }
  uhid_.sendInput(report);
  return true;
}

void VirtualGenerator::sendLogged(std::span<const std::uint8_t> report) {
  if (sendInput(report)) {
    log_.write("IN " + formatHex(report));
  } else {
    log_.write("ERROR not plugged: input report not sent");
  }
}

void VirtualGenerator::sendState() {
  const ReportData state = model_.inputReport();
  sendLogged(state);
}

void VirtualGenerator::run(const GeneratorCommand& command) {
  std::visit(
      [this](const auto& c) {
        using Kind = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Kind, PlugCommand>) {
          plug();
        } else if constexpr (std::is_same_v<Kind, UnplugCommand>) {
          unplug();
        } else if constexpr (std::is_same_v<Kind, SendCommand>) {
          sendLogged(c.bytes);
        } else if constexpr (std::is_same_v<Kind, SendStateCommand>) {
          sendState();
        } else if constexpr (std::is_same_v<Kind, ShortCommand>) {
          const ReportData state = model_.inputReport();
          sendLogged(std::span(state).first(c.length));
        } else if constexpr (std::is_same_v<Kind, SetCommand>) {
          model_.setChannel(c.gen, c.state);
          sendState();
        } else if constexpr (std::is_same_v<Kind, StreamCommand>) {
          startStream(c);
        } else if constexpr (std::is_same_v<Kind, StopCommand>) {
          stopStream();
        } else if constexpr (std::is_same_v<Kind, GetReportCommand>) {
          answerGetReport_ = c.on;
          log_.write(answerGetReport_ ? "GETREPORT on" : "GETREPORT off");
        } else if constexpr (std::is_same_v<Kind, AnswerCommand>) {
          answer_ = c.on;
          log_.write(answer_ ? "ANSWER on" : "ANSWER off");
        } else {
          // quit, sleep and help are the command loop's own.
        }
      },
      command);
}

void VirtualGenerator::startStream(const StreamCommand& command) {
  if (streaming()) {
    stopStream();
  }
  streamRatePerSecond_ = command.ratePerSecond;
  streamLeft_ = command.count;
  streamSent_ = 0;
  streamDropped_ = 0;
  const long periodNs = NanosPerSecond / command.ratePerSecond;
  itimerspec period{};
  period.it_interval.tv_sec = periodNs / NanosPerSecond;
  period.it_interval.tv_nsec = periodNs % NanosPerSecond;
  period.it_value = period.it_interval;
  timerfd_settime(streamTimerFd_, 0, &period, nullptr);
  log_.write("STREAM rate=" + std::to_string(command.ratePerSecond) +
             " count=" + (command.count ? std::to_string(*command.count) : "unlimited"));
}

void VirtualGenerator::onStreamTimer() {
  std::uint64_t due = 0;
  if (::read(streamTimerFd_, &due, sizeof due) != sizeof due || !streaming()) {
    return;
  }
  // A late wake-up catches up, so the rate holds on average.
  const ReportData state = model_.inputReport();
  for (std::uint64_t i = 0; i < due && (!streamLeft_ || *streamLeft_ > 0); ++i) {
    if (sendInput(state)) {
      ++streamSent_;
    } else {
      ++streamDropped_;
    }
    if (streamLeft_) {
      --*streamLeft_;
    }
  }
  if (streamLeft_ && *streamLeft_ == 0) {
    stopStream();
  }
}

void VirtualGenerator::stopStream() {
  if (!streaming()) {
    return;
  }
  const itimerspec disarmed{};
  timerfd_settime(streamTimerFd_, 0, &disarmed, nullptr);
  streamRatePerSecond_ = 0;
  log_.write("STREAM-END sent=" + std::to_string(streamSent_) +
             " not-plugged=" + std::to_string(streamDropped_));
}
