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
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <variant>

#include <linux/input.h>

#include "protocol/GeneratorIdentity.h"
#include "tools/virtual-generator/AudioOutput.h"
#include "tools/virtual-generator/EventLog.h"
#include "tools/virtual-generator/GeneratorCommand.h"
#include "tools/virtual-generator/UhidDevice.h"
#include "tools/virtual-generator/VirtualGenerator.h"

namespace {

constexpr std::uint16_t GenVersion = 0x0100;
// The product word with a capital, so that the panel's case-folded match is put to work.
const std::string GenProductName = GeneratorProductName(std::string_view(" Tivolan DDS Generator"));
constexpr const char* UhidPath = "/dev/uhid";
// The exit status for a wrong command line, kept apart from EXIT_FAILURE, which stands for trouble
// while running.
constexpr int ExitUsage = 2;

// The defaults here are what a run without options uses. parseOptions changes them, and the rest
// of the program only reads them.
struct Options {
  std::string logPath;
  std::string uhidPath = UhidPath;
  DeviceIdentity identity{GenProductName, "", GenVendorId, GenProductId, BUS_USB, GenVersion};
  bool startPlugged = true;
  bool answer = true;
  bool answerGetReport = true;
  // Its sound: none unless a playback device is given.
  std::string audioDevice;
  // Also the rate the simulated device is built for, so it counts for --dut-response even when no
  // sound is played.
  unsigned audioRateHz = 48000;
  unsigned audioBufferMs = 40;
  std::optional<std::string> dut;
  int dutGen = 1;
  std::optional<std::string> dutResponseAt;  // print the device's response there, and end
};

// Goes to standard output for --help and to standard error for a wrong command line. The command
// help is passed as an argument, not joined to the format, so a percent sign in it would print as
// it stands.
void printUsage(std::FILE* out) {
  std::fprintf(
      out,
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
      "Sound (the channels rendered as their DDS makes them, sine, triangle or square by\n"
      "the control word, silent when stopped):\n"
      "  --audio PCM      play generator 1 on the left and generator 2 on the right of\n"
      "                   this ALSA playback device (with snd-aloop: hw:Loopback,0,0)\n"
      "  --audio-rate HZ  its sample rate (default 48000)\n"
      "  --audio-buffer MS  its buffer, the sound's latency (default 40)\n"
      "  --dut SPEC       a bench's wiring instead: one generator to the left and through\n"
      "                   a simulated device under test to the right. SPEC is a chain of\n"
      "                   lowpass:FC[:Q], highpass:FC[:Q], bandpass:FC[:Q], gain:DB and\n"
      "                   delay:MS, separated by commas (lowpass:1000,gain:-6)\n"
      "  --dut-gen N      the generator wired to the device (default 1)\n"
      "  --dut-response HZ,HZ,...  print the device's exact gain (dB) and phase (degrees)\n"
      "                   at these frequencies, one line each, and end\n"
      "\n"
      "The log has one line an event: <epoch seconds.microseconds> <event>, where the\n"
      "event is PLUG, UNPLUG, START, STOP, OPEN, CLOSE (from the kernel), OUT <hex> (an\n"
      "output report exactly as received), REJECTED <why>, IN <hex> (an input report\n"
      "sent), SET_REPORT, GET_REPORT, STREAM, STREAM-END, ANSWER or ERROR <text>.\n"
      "\n%s",
      GenProductName.c_str(), GenVendorId, GenProductId, UhidPath, commandHelp());
}

// Base 0 lets the prefix choose the notation: 0x10 is 16, 010 is 8 and 10 is ten. The upper bound
// is tested before the cast, because 0x10000 would otherwise be cut down to 0. A text of -1 wraps
// to the largest unsigned long and fails the same test.
std::optional<std::uint16_t> parseId(const char* text) {
  char* end = nullptr;
  // strtoul sets errno on overflow but never clears it, so an old error would make a good number
  // look wrong.
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  // end == text means no digits were found, as in an empty text; a character left at end means
  // something follows the number, as in 12x.
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Reads base 10 only, so 010 is ten here, unlike in parseId. There is no range check: the caller
// has to apply its own before it narrows the value.
std::optional<unsigned long> parseCount(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

// Returns only when the whole command line is acceptable; a wrong one ends the program here with
// ExitUsage. When an option is repeated, the last one counts.
Options parseOptions(int argc, char** argv) {
  enum {
    // Numbered from 1 to 16, which keeps clear of the two values getopt_long returns by itself: -1
    // at the end of the options and '?' for one it cannot accept.
    LogOpt = 1,
    NameOpt,
    VendorOpt,
    ProductOpt,
    SerialOpt,
    UnpluggedOpt,
    NoAnswerOpt,
    NoGetReportOpt,
    UhidOpt,
    AudioOpt,
    AudioRateOpt,
    AudioBufferOpt,
    DutOpt,
    DutGenOpt,
    DutResponseOpt,
    HelpOpt
  };
  // With a null third field, getopt_long returns the fourth, which the switch below selects on.
  // The entry of zeros ends the table and must stay last.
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
      {"audio", required_argument, nullptr, AudioOpt},
      {"audio-rate", required_argument, nullptr, AudioRateOpt},
      {"audio-buffer", required_argument, nullptr, AudioBufferOpt},
      {"dut", required_argument, nullptr, DutOpt},
      {"dut-gen", required_argument, nullptr, DutGenOpt},
      {"dut-response", required_argument, nullptr, DutResponseOpt},
      {"help", no_argument, nullptr, HelpOpt},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  int opt = 0;
  // The empty string means there are no one-letter options. getopt_long also takes an unambiguous
  // beginning of a name, so a new option can make a shortened one stop working.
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
      case AudioOpt:
        options.audioDevice = optarg;
        break;
      case AudioRateOpt:
      case AudioBufferOpt:
      case DutGenOpt: {
        // An unreadable number fails first, so the ranges are tested only on a value that exists.
        // The bounds themselves are allowed: a rate of 8000 passes and 7999 does not. They also
        // keep the casts below from losing anything.
        const auto value = parseCount(optarg);
        const bool fits = value && (opt == AudioRateOpt     ? *value >= 8000 && *value <= 768000
                                    : opt == AudioBufferOpt ? *value >= 5 && *value <= 2000
                                                            : *value >= 1 && *value <= 2);
        if (!fits) {
          std::fprintf(stderr, "tivolan-virtual-generator: not a valid %s: %s\n",
                       opt == AudioRateOpt     ? "rate (8000 to 768000 Hz)"
                       : opt == AudioBufferOpt ? "buffer (5 to 2000 ms)"
                                               : "generator (1 or 2)",
                       optarg);
          std::exit(ExitUsage);
        }
        if (opt == AudioRateOpt) {
          options.audioRateHz = static_cast<unsigned>(*value);
        } else if (opt == AudioBufferOpt) {
          options.audioBufferMs = static_cast<unsigned>(*value);
        } else {
          options.dutGen = static_cast<int>(*value);
        }
        break;
      }
      case DutOpt:
        options.dut = optarg;
        break;
      case DutResponseOpt:
        options.dutResponseAt = optarg;
        break;
      case HelpOpt:
        printUsage(stdout);
        // Ends at once, so options after --help are not looked at.
        std::exit(EXIT_SUCCESS);
      // Reached for an unknown option or a missing argument; getopt_long has already printed which
      // one it was.
      default:
        printUsage(stderr);
        std::exit(ExitUsage);
    }
  }
  // getopt_long moves words that are not options to the end, so anything left from optind on is a
  // stray argument.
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
    // One read a call, whatever its size: poll has reported the input ready, and a second read
    // could block the whole loop. A line longer than the chunk is put together over several calls.
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      // An interrupted or empty-handed read leaves the input open; any other error counts as its
      // end.
      return errno == EINTR || errno == EAGAIN;
    }
    // A last line without a newline is still a command.
    if (got == 0) {
      if (!partial_.empty()) {
        lines_.push_back(std::move(partial_));
      }
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        lines_.push_back(std::move(partial_));
        // A moved-from string has no promised content, so it is cleared before the next line is
        // gathered in it.
        partial_.clear();
      } else {
        partial_ += chunk[i];
      }
    }
    return true;
  }
  std::deque<std::string>& lines() { return lines_; }

 private:
  // What has arrived since the last newline, kept between reads.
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
    // Tested before each command, so a sleep holds back everything behind it; those lines stay
    // queued in their order.
    if (Clock::now() < sleepingUntil) {
      return true;
    }
    const std::string line = std::move(lines.front());
    // Removed before it runs, so a command that fails is not tried again.
    lines.pop_front();
    const ParsedLine parsed = parseCommand(line);
    if (!parsed.command) {
      // A line that gives neither a command nor an error is passed over silently.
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
      // Standard error, because standard output may be carrying the event log.
      std::fputs(commandHelp(), stderr);
      continue;
    }
    try {
      // A command that throws is logged and the next one still runs.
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
  // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0, and the loop would spin
  // until the moment came.
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(sleepingUntil - now).count());
}

// The device under test of --dut; a wrong description ends the program as a usage error.
std::optional<SimulatedDut> makeDut(const Options& options) {
  if (!options.dut) {
    return std::nullopt;
  }
  // The result holds either the device or a text saying what is wrong with the description.
  auto parsed = SimulatedDut::parse(*options.dut, options.audioRateHz);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::fprintf(stderr, "tivolan-virtual-generator: --dut: %s\n", problem->c_str());
    std::exit(ExitUsage);
  }
  return std::get<SimulatedDut>(std::move(parsed));
}

std::unique_ptr<SoundingGenerator> makeSound(const Options& options) {
  return std::make_unique<SoundingGenerator>(options.audioRateHz, makeDut(options), options.dutGen);
}

// --dut-response: "<hz> <gain dB> <phase degrees>" a line, the device's exact response.
int printDutResponse(const Options& options) {
  const auto dut = makeDut(options);
  if (!dut) {
    std::fprintf(stderr, "tivolan-virtual-generator: --dut-response needs --dut\n");
    return ExitUsage;
  }
  std::string list = *options.dutResponseAt;
  std::size_t start = 0;
  // The test is <= so that an empty last item is seen and refused, as in "100,". For "100,1000"
  // start goes 0, 4, 9, and 9 is past the size of 8, which ends the loop.
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    char* stop = nullptr;
    const double hz = std::strtod(item.c_str(), &stop);
    // Written as a negation so that a NaN, which compares false with everything, is refused along
    // with zero and negative numbers.
    if (item.empty() || *stop != '\0' || !(hz > 0.0)) {
      std::fprintf(stderr, "tivolan-virtual-generator: --dut-response: not a frequency: %s\n",
                   item.c_str());
      return ExitUsage;
    }
    const std::complex<double> h = dut->response(hz);
    // A response of magnitude 0.5 prints as about -6.02 dB, and an angle of -pi/2 as -90 degrees.
    // std::arg keeps the phase between -180 and 180, so a longer lag appears wrapped.
    std::printf("%.6f %.6f %.6f\n", hz, 20.0 * std::log10(std::abs(h)),
                std::arg(h) * 180.0 / std::numbers::pi);
    start = end + 1;
  }
  return EXIT_SUCCESS;
}

int serve(const Options& options, std::FILE* logFile) {
  // SIGINT and SIGTERM end the generator like quit, through the poll loop, so that the device
  // is removed cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The signals must be blocked for signalfd to receive them; otherwise their default action would
  // end the process before the loop could read them. Threads started later inherit the block.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  // With SIGPIPE ignored, writing to a pipe whose reader has gone is an error return and does not
  // kill the process.
  std::signal(SIGPIPE, SIG_IGN);

  // Destruction runs in reverse order, so the generator goes before the log and the uhid device it
  // was built on. An exception during this set-up reaches main.
  UhidDevice uhid(options.uhidPath);
  EventLog log(logFile);
  VirtualGenerator generator(uhid, log, options.identity, options.answer);
  // Set before the generator is plugged in, so it holds from the kernel's first request.
  generator.setAnswersGetReport(options.answerGetReport);
  // Stays null without --audio; both places that use it test for that.
  std::unique_ptr<AudioOutput> audio;
  if (!options.audioDevice.empty()) {
    audio = std::make_unique<AudioOutput>(options.audioDevice, options.audioRateHz,
                                          options.audioBufferMs, makeSound(options));
    log.write("AUDIO " + options.audioDevice + " rate=" + std::to_string(options.audioRateHz) +
              (options.dut ? " dut=" + *options.dut + " gen=" + std::to_string(options.dutGen)
                           : std::string()));
  }
  // What the channels sound like follows every report and command.
  const auto showChannels = [&] {
    if (audio) {
      audio->show({generator.model().channel(1), generator.model().channel(2)});
    }
  };
  if (options.startPlugged) {
    generator.plug();
  }

  LineReader input;
  bool inputOpen = true;
  Clock::time_point sleepingUntil{};
  // The order must match the initialisers of fds below, since the results are looked up by these
  // names.
  enum { UhidSlot, SignalSlot, StreamSlot, InputSlot, SlotCount };
  for (;;) {
    const bool goOn = runCommands(generator, log, input, sleepingUntil);
    showChannels();
    if (!goOn) {
      break;
    }
    // Lines already queued are still carried out after the input has ended, sleeps included.
    if (!inputOpen && input.lines().empty()) {
      break;  // the end of standard input is a quit
    }
    // poll skips an entry with a negative descriptor and reports nothing for it. This keeps a
    // finished input from waking the loop again and again, and the timer out of it while nothing
    // streams.
    pollfd fds[SlotCount] = {
        {uhid.fd(), POLLIN, 0},
        {signalFd, POLLIN, 0},
        {generator.streaming() ? generator.streamTimerFd() : -1, POLLIN, 0},
        {inputOpen ? STDIN_FILENO : -1, POLLIN, 0},
    };
    // After an interrupted poll the code goes on: revents started at 0, so no branch below is
    // taken.
    if (::poll(fds, SlotCount, pollTimeoutMs(sleepingUntil, !input.lines().empty())) < 0 &&
        errno != EINTR) {
      log.write("ERROR poll failed");
      return EXIT_FAILURE;
    }
    // Looked at before the other slots, so a stop is not held up by kernel traffic. It leaves by
    // the same ending as quit.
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
    // A pipe whose writer has closed may report POLLHUP without POLLIN; the read that follows then
    // finds the end.
    if (fds[InputSlot].revents & (POLLIN | POLLHUP)) {
      inputOpen = input.readAvailable();
    }
    showChannels();
  }
  if (audio) {
    log.write("AUDIO-END underruns=" + std::to_string(audio->underruns()) +
              " failures=" + std::to_string(audio->failures()));
  }
  // The device may never have been plugged in, or a command may have unplugged it already.
  if (uhid.created()) {
    generator.unplug();
  }
  log.write("QUIT");
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  // Handled before the log file or the uhid node is opened, so it needs no access to either.
  if (options.dutResponseAt) {
    return printDutResponse(options);
  }
  std::FILE* logFile = stdout;
  if (!options.logPath.empty()) {
    // Mode "w" empties a log left by an earlier run.
    logFile = std::fopen(options.logPath.c_str(), "w");
    if (logFile == nullptr) {
      std::perror(options.logPath.c_str());
      return EXIT_FAILURE;
    }
  }
  // Catches what serve does not log itself, such as an exception while setting up, plugging in at
  // the start or unplugging at the end.
  try {
    return serve(options, logFile);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tivolan-virtual-generator: %s\n", e.what());
    return EXIT_FAILURE;
  }
}
