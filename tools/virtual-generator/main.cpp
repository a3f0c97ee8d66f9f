// tivolan-virtual-generator: a Tivolan generator made of software, on the kernel's user-space HID
// driver, so that the panel (or a test) can talk to "real" hardware without having any.
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include <linux/input.h>

#include "protocol/GeneratorIdentity.h"
#include "tools/virtual-generator/EventLog.h"
#include "tools/virtual-generator/GeneratorCommand.h"
#include "tools/virtual-generator/UhidDevice.h"
#include "tools/virtual-generator/VirtualGenerator.h"

namespace {

constexpr std::uint16_t GenVersion = 0x0100;
// The product word with a capital, so that the panel's case-folded match is put to work.
const std::string GenProductName = GeneratorProductName(std::string_view(" Tivolan DDS Generator"));
constexpr const char* UhidPath = "/dev/uhid";
constexpr int ExitUsage = 2;

struct Options {
  std::string logPath;
  std::string uhidPath = UhidPath;
  DeviceIdentity identity{GenProductName, "", GenVendorId, GenProductId, BUS_USB, GenVersion};
  bool startPlugged = true;
  bool answer = true;
  bool answerGetReport = true;
};

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: tivolan-virtual-generator [options]\n"
               "Creates a Tivolan DDS generator on /dev/uhid (needs the uhid module and access to\n"
               "/dev/uhid, usually root) and serves it until quit or the end of standard input.\n"
               "\n"
               "Options:\n"
               "  --log FILE       write the event log to FILE instead of standard output\n"
               "  --name TEXT      product string (default \"%s\")\n"
               "  --vendor ID      vendor ID (default 0x%04X)\n"
               "  --product ID     product ID (default 0x%04X)\n"
               "  --serial TEXT    serial number (default none)\n"
               "  --unplugged      start unplugged; \"plug\" plugs it in\n"
               "  --no-answer      do not answer output reports (\"answer on\" turns it on)\n"
               "  --no-get-report  refuse GET_REPORT requests (\"getreport on\" answers them)\n"
               "  --uhid PATH      the uhid node (default %s)\n"
               "\n"
               "The log has one line an event: <epoch seconds.microseconds> <event>, where the\n"
               "event is PLUG, UNPLUG, START, STOP, OPEN, CLOSE (from the kernel), OUT <hex> (an\n"
               "output report exactly as received), REJECTED <why>, IN <hex> (an input report\n"
               "sent), SET_REPORT, GET_REPORT, STREAM, STREAM-END, ANSWER or ERROR <text>.\n"
               "\n%s",
               GenProductName.c_str(), GenVendorId, GenProductId, UhidPath, commandHelp());
}

std::optional<std::uint16_t> parseId(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

Options parseOptions(int argc, char** argv) {
  enum {
    LogOpt = 1,
    NameOpt,
    VendorOpt,
    ProductOpt,
    SerialOpt,
    UnpluggedOpt,
    NoAnswerOpt,
    NoGetReportOpt,
    UhidOpt,
    HelpOpt
  };
  static const option longOptions[] = {
      {"log", required_argument, nullptr, LogOpt},
      {"name", required_argument, nullptr, NameOpt},
      {"vendor", required_argument, nullptr, VendorOpt},
      {"product", required_argument, nullptr, ProductOpt},
      {"serial", required_argument, nullptr, SerialOpt},
      {"unplugged", no_argument, nullptr, UnpluggedOpt},
      {"no-answer", no_argument, nullptr, NoAnswerOpt},
      {"no-get-report", no_argument, nullptr, NoGetReportOpt},
      {"uhid", required_argument, nullptr, UhidOpt},
      {"help", no_argument, nullptr, HelpOpt},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  int opt = 0;
  while ((opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
    std::optional<std::uint16_t> id;
    switch (opt) {
      case LogOpt:
        options.logPath = optarg;
        break;
      case NameOpt:
        options.identity.name = optarg;
        break;
      case VendorOpt:
      case ProductOpt:
        id = parseId(optarg);
        if (!id) {
          std::fprintf(stderr, "tivolan-virtual-generator: not a 16-bit ID: %s\n", optarg);
          std::exit(ExitUsage);
        }
        (opt == VendorOpt ? options.identity.vendorId : options.identity.productId) = *id;
        break;
      case SerialOpt:
        options.identity.serial = optarg;
        break;
      case UnpluggedOpt:
        options.startPlugged = false;
        break;
      case NoAnswerOpt:
        options.answer = false;
        break;
      case NoGetReportOpt:
        options.answerGetReport = false;
        break;
      case UhidOpt:
        options.uhidPath = optarg;
        break;
      case HelpOpt:
        printUsage(stdout);
        std::exit(EXIT_SUCCESS);
      default:
        printUsage(stderr);
        std::exit(ExitUsage);
    }
  }
  if (optind != argc) {
    printUsage(stderr);
    std::exit(ExitUsage);
  }
  return options;
}

// Lines from standard input, split as they arrive.
class LineReader {
 public:
  // Reads what is waiting; false at the end of input.
  bool readAvailable() {
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      return errno == EINTR || errno == EAGAIN;
    }
    if (got == 0) {
      if (!partial_.empty()) {
        lines_.push_back(std::move(partial_));
      }
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        lines_.push_back(std::move(partial_));
        partial_.clear();
      } else {
        partial_ += chunk[i];
      }
    }
    return true;
  }
  std::deque<std::string>& lines() { return lines_; }

 private:
  std::string partial_;
  std::deque<std::string> lines_;
};

using Clock = std::chrono::steady_clock;

// Runs queued commands until one asks to wait (sleep) or to end (quit). True to go on.
// sleepingUntil in the past means awake.
bool runCommands(VirtualGenerator& generator, EventLog& log, LineReader& input,
                 Clock::time_point& sleepingUntil) {
  auto& lines = input.lines();
  while (!lines.empty()) {
    if (Clock::now() < sleepingUntil) {
      return true;
    }
    const std::string line = std::move(lines.front());
    lines.pop_front();
    const ParsedLine parsed = parseCommand(line);
    if (!parsed.command) {
      if (!parsed.error.empty()) {
        std::fprintf(stderr, "tivolan-virtual-generator: %s\n", parsed.error.c_str());
        log.write("ERROR " + parsed.error);
      }
      continue;
    }
    const GeneratorCommand& command = *parsed.command;
    if (std::holds_alternative<QuitCommand>(command)) {
      return false;
    }
    if (const auto* sleep = std::get_if<SleepCommand>(&command)) {
      sleepingUntil = Clock::now() + std::chrono::milliseconds(sleep->milliseconds);
      continue;
    }
    if (std::holds_alternative<HelpCommand>(command)) {
      std::fputs(commandHelp(), stderr);
      continue;
    }
    try {
      generator.run(command);
    } catch (const std::exception& e) {
      log.write(std::string("ERROR ") + e.what());
    }
  }
  return true;
}

// While asleep with commands waiting, wake up in time for them.
int pollTimeoutMs(Clock::time_point sleepingUntil, bool commandsWaiting) {
  constexpr int Forever = -1;
  const Clock::time_point now = Clock::now();
  if (!commandsWaiting || now >= sleepingUntil) {
    return Forever;
  }
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(sleepingUntil - now).count());
}

int serve(const Options& options, std::FILE* logFile) {
  // SIGINT and SIGTERM end the generator like quit, through the poll loop, so that the device
  // is removed cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  std::signal(SIGPIPE, SIG_IGN);

  UhidDevice uhid(options.uhidPath);
  EventLog log(logFile);
  VirtualGenerator generator(uhid, log, options.identity, options.answer);
  generator.setAnswersGetReport(options.answerGetReport);
  if (options.startPlugged) {
    generator.plug();
  }

  LineReader input;
  bool inputOpen = true;
  Clock::time_point sleepingUntil{};
  enum { UhidSlot, SignalSlot, StreamSlot, InputSlot, SlotCount };
  for (;;) {
    if (!runCommands(generator, log, input, sleepingUntil)) {
      break;
    }
    if (!inputOpen && input.lines().empty()) {
      break;  // the end of standard input is a quit
    }
    pollfd fds[SlotCount] = {
        {uhid.fd(), POLLIN, 0},
        {signalFd, POLLIN, 0},
        {generator.streaming() ? generator.streamTimerFd() : -1, POLLIN, 0},
        {inputOpen ? STDIN_FILENO : -1, POLLIN, 0},
    };
    if (::poll(fds, SlotCount, pollTimeoutMs(sleepingUntil, !input.lines().empty())) < 0 &&
        errno != EINTR) {
      log.write("ERROR poll failed");
      return EXIT_FAILURE;
    }
    if (fds[SignalSlot].revents & POLLIN) {
      break;
    }
    try {
      if (fds[UhidSlot].revents & POLLIN) {
        generator.serveKernel();
      }
      if (fds[StreamSlot].revents & POLLIN) {
        generator.onStreamTimer();
      }
    } catch (const std::exception& e) {
      log.write(std::string("ERROR ") + e.what());
    }
    if (fds[InputSlot].revents & (POLLIN | POLLHUP)) {
      inputOpen = input.readAvailable();
    }
  }
  if (uhid.created()) {
    generator.unplug();
  }
  log.write("QUIT");
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  std::FILE* logFile = stdout;
  if (!options.logPath.empty()) {
    logFile = std::fopen(options.logPath.c_str(), "w");
    if (logFile == nullptr) {
      std::perror(options.logPath.c_str());
      return EXIT_FAILURE;
    }
  }
  try {
    return serve(options, logFile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivolan-virtual-generator: %s\n", e.what());
    return EXIT_FAILURE;
  }
}
