// tivolan-virtual-generator: a Tivolan generator made of software, on the kernel's user-space HID
// driver, so that the panel (or a test) can talk to "real" hardware without having any.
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
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <linux/input.h>

#include "options/OptionParser.h"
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
constexpr std::string_view ProgramName = "tivolan-virtual-generator";

// What the command line asks for. The initial values are the defaults that hold when an option is
// absent; parseOptions() overwrites them one option at a time.
struct Options {
  std::string logPath;
  std::string uhidPath = UhidPath;
  DeviceIdentity identity{GenProductName, "", GenVendorId, GenProductId, BUS_USB, GenVersion};
  bool startPlugged = true;
  bool answer = true;
  bool answerGetReport = true;
  // Its sound: none unless a playback device is given.
  std::string audioDevice;
  // Also the rate at which the simulated device's filters are computed, even when no sound is
  // played.
  unsigned audioRateHz = 48000;
  unsigned audioBufferMs = 40;
  // Kept as text until the whole command line is read, because parsing it needs the sample rate,
  // which may be given after it.
  std::optional<std::string> dut;
  int dutGen = 1;
  std::optional<std::string> dutResponseAt;   // print the device's response there, and end
  std::optional<std::string> dutImpedanceAt;  // print its impedance there, and end
  bool help = false;
  bool version = false;
};

std::optional<std::uint16_t> parseId(std::string_view text) {
  const std::string copy(text);
  // strtoul needs a terminated string, hence the copy. It reports a value out of range through
  // errno and does not reset it on success, so errno is cleared first.
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16 and "010" is octal, 8.
  const unsigned long value = std::strtoul(copy.c_str(), &end, 0);
  // An end at the start means no digits were read; an end before the terminator means something
  // follows the number. Both are refused, as is a value that would not fit 16 bits.
  if (errno != 0 || end == copy.c_str() || *end != '\0' || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

std::optional<unsigned long> parseCount(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  // Base 10 here, so "010" is 10 and "0x10" is refused at the x. Limits are left to countIn().
  const unsigned long value = std::strtoul(copy.c_str(), &end, 10);
  if (errno != 0 || end == copy.c_str() || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

// A whole number in [low, high], or what is wrong with the text.
base::Result<unsigned, options::Problem> countIn(std::string_view text, unsigned long low,
                                                 unsigned long high, std::string_view what) {
  const auto value = parseCount(text);
  // Both ends of the range are allowed. The limits the option table passes fit an unsigned, so the
  // cast below loses nothing.
  if (!value || *value < low || *value > high) {
    return base::fail("not a valid " + std::string(what) + ": " + std::string(text));
  }
  return static_cast<unsigned>(*value);
}

// Takes an option's value into the options.
using TakeOption = options::Taken (*)(Options& options, std::string_view value);

// Deriving from the parser's own option type lets the parser work with the base, while
// parseOptions() casts back to reach take.
struct GeneratorOption : options::Option {
  // A plain function pointer, so the table's lambdas cannot capture; they get the options to fill
  // as an argument.
  TakeOption take;
  bool sound;  // listed under the sound's heading
};

// On a bad text into keeps its old value and the problem goes back to the caller.
options::Taken takeId(std::uint16_t& into, std::string_view text) {
  const auto id = parseId(text);
  if (!id) {
    return base::fail("not a 16-bit ID: " + std::string(text));
  }
  into = *id;
  return {};
}

template <class Value>
options::Taken takeInto(Value& into, base::Result<Value, options::Problem> value) {
  // The same contract as takeId(): the target is assigned only after the value has proved good.
  if (!value) {
    return base::fail(value.problem());
  }
  into = *value;
  return {};
}

// The defaults the help names, made once.
struct HelpDefaults {
  std::string name = "product string (default \"" + GenProductName + "\")";
  std::string vendor = "vendor ID (default 0x" + hex4(GenVendorId) + ")";
  std::string product = "product ID (default 0x" + hex4(GenProductId) + ")";
  std::string uhid = std::string("the uhid node (default ") + UhidPath + ")";

  static std::string hex4(std::uint16_t id) {
    char text[8];
    // A 16-bit value needs four digits and the terminator, which the buffer holds with room to
    // spare.
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
  }
};

const std::vector<GeneratorOption>& optionTable() {
  // Declared before the table, so the default texts exist when the table's entries are built from
  // them.
  static const HelpDefaults defaults;
  // clang-format off
  static const std::vector<GeneratorOption> table{
    {{"--log", "FILE", "write the event log to FILE instead of standard output"},
     [](Options& o, std::string_view v) { o.logPath = std::string(v); return options::Taken{}; }, false},
    {{"--name", "TEXT", defaults.name},
     [](Options& o, std::string_view v) { o.identity.name = std::string(v); return options::Taken{}; }, false},
    {{"--vendor", "ID", defaults.vendor},
     [](Options& o, std::string_view v) { return takeId(o.identity.vendorId, v); }, false},
    {{"--product", "ID", defaults.product},
     [](Options& o, std::string_view v) { return takeId(o.identity.productId, v); }, false},
    {{"--serial", "TEXT", "serial number (default none)"},
     [](Options& o, std::string_view v) { o.identity.serial = std::string(v); return options::Taken{}; }, false},
    {{"--unplugged", {}, "start unplugged; \"plug\" plugs it in"},
     [](Options& o, std::string_view) { o.startPlugged = false; return options::Taken{}; }, false},
    {{"--no-answer", {}, "do not answer output reports (\"answer on\" turns it on)"},
     [](Options& o, std::string_view) { o.answer = false; return options::Taken{}; }, false},
    {{"--no-get-report", {}, "refuse GET_REPORT requests (\"getreport on\" answers them)"},
     [](Options& o, std::string_view) { o.answerGetReport = false; return options::Taken{}; }, false},
    {{"--uhid", "PATH", defaults.uhid},
     [](Options& o, std::string_view v) { o.uhidPath = std::string(v); return options::Taken{}; }, false},
    {{"--help", {}, "show this help and exit"},
     [](Options& o, std::string_view) { o.help = true; return options::Taken{}; }, false},
    {{"--version", {}, "show the version and exit"},
     [](Options& o, std::string_view) { o.version = true; return options::Taken{}; }, false},
    {{"--audio", "PCM", "play generator 1 on the left and generator 2 on the right of\n"
                        "this ALSA playback device (with snd-aloop: hw:Loopback,0,0)"},
     [](Options& o, std::string_view v) { o.audioDevice = std::string(v); return options::Taken{}; }, true},
    {{"--audio-rate", "HZ", "its sample rate (default 48000)"},
     [](Options& o, std::string_view v) {
       // The description carries the limits, so a value of 100 is answered with "not a valid rate
       // (8000 to 768000 Hz): 100".
       return takeInto(o.audioRateHz, countIn(v, 8000, 768000, "rate (8000 to 768000 Hz)"));
     }, true},
    {{"--audio-buffer", "MS", "its buffer, the sound's latency (default 40)"},
     [](Options& o, std::string_view v) {
       return takeInto(o.audioBufferMs, countIn(v, 5, 2000, "buffer (5 to 2000 ms)"));
     }, true},
    {{"--dut", "DEVICE", "a bench's wiring instead: one generator to the left and through\n"
                         "a simulated device under test to the right. DEVICE is a chain of\n"
                         "lowpass:FC[:Q], highpass:FC[:Q], bandpass:FC[:Q], gain:DB,\n"
                         "delay:MS, curve:A2[:A3] (y = x + A2 x^2 + A3 x^3) and\n"
                         "noise:DBFS, separated by commas (lowpass:1000,gain:-6); or a\n"
                         "device behind a series resistor of R ohms, the right side across\n"
                         "it: speaker:R:RE:LE:FS:QMS:QES (a loudspeaker: Re ohms, Le mH,\n"
                         "fs Hz), resistor:R:RD, open or short"},
     [](Options& o, std::string_view v) { o.dut = std::string(v); return options::Taken{}; }, true},
    {{"--dut-gen", "N", "the generator wired to the device (default 1)"},
     [](Options& o, std::string_view v) {
       // countIn() yields an unsigned and dutGen is an int, hence the detour. A bad value stores
       // 0, which goes no further: the problem returned makes parseOptions() give up the options.
       unsigned gen = 0;
       auto taken = takeInto(gen, countIn(v, 1, 2, "generator (1 or 2)"));
       o.dutGen = static_cast<int>(gen);
       return taken;
     }, true},
    {{"--dut-response", "HZ,HZ,...", "print the device's exact gain (dB) and phase (degrees)\n"
                                     "at these frequencies, one line each, and end"},
     [](Options& o, std::string_view v) { o.dutResponseAt = std::string(v); return options::Taken{}; }, true},
    {{"--dut-impedance", "HZ,HZ,...", "print the impedance behind the device's series resistor\n"
                                      "(ohms, degrees; or open, short) at these frequencies, one\n"
                                      "line each, and end"},
     [](Options& o, std::string_view v) { o.dutImpedanceAt = std::string(v); return options::Taken{}; }, true},
  };
  // clang-format on
  return table;
}

std::string helpText() {
  std::vector<const options::Option*> general;
  std::vector<const options::Option*> sound;
  // Splits the table into the two lists of the help while keeping its order. The pointers stay
  // valid because the table is static.
  for (const GeneratorOption& option : optionTable()) {
    (option.sound ? sound : general).push_back(&option);
  }
  return "Usage: tivolan-virtual-generator [OPTION]...\n"
         "Creates a Tivolan DDS generator on /dev/uhid (needs the uhid module and access to\n"
         "/dev/uhid, usually root) and serves it until quit or the end of standard input.\n"
         "\n"
         "Options:\n" +
         options::optionLines(general) +
         "\n"
         "Sound (the channels rendered as their DDS makes them, sine, triangle or square by\n"
         "the control word, silent when stopped):\n" +
         options::optionLines(sound) +
         "\n"
         "The log has one line an event: <epoch seconds.microseconds> <event>, where the\n"
         "event is PLUG, UNPLUG, START, STOP, OPEN, CLOSE (from the kernel), OUT <hex> (an\n"
         "output report exactly as received), REJECTED <why>, IN <hex> (an input report\n"
         "sent), SET_REPORT, GET_REPORT, STREAM, STREAM-END, ANSWER or ERROR <text>.\n"
         "\n" +
         commandHelp() +
         "\nExit status: 0 after quit or the end of standard input, 1 the generator cannot be\n"
         "created, 2 a wrong command line.\n";
}

// The options, or what is wrong with the command line.
base::Result<Options, options::Problem> parseOptions(const std::vector<std::string_view>& args) {
  Options parsed;
  const options::Handlers handlers{
      [](std::string_view name) -> const options::Option* {
        // Names must match in full; a null pointer tells the parser there is no such option. The
        // pointer refers to the static table and so outlives the walk.
        for (const GeneratorOption& option : optionTable()) {
          if (option.name == name) {
            return &option;
          }
        }
        return nullptr;
      },
      [&](const options::Option& option, std::string_view value) -> options::Taken {
        // The cast is valid because the lookup above hands out entries of the GeneratorOption
        // table. The value lands in parsed.
        const options::Taken taken =
            static_cast<const GeneratorOption&>(option).take(parsed, value);
        if (!taken) {
          // Puts the option's name in front, since takeId() and countIn() do not know which option
          // they serve.
          return base::fail(std::string(option.name) + ": " + taken.problem());
        }
        return {};
      },
      nullptr};
  if (const options::Taken walked = options::parseArguments(args, handlers); !walked) {
    return base::fail(walked.problem());
  }
  return parsed;
}

// Lines from standard input, split as they arrive.
class LineReader {
 public:
  // Reads what is waiting; false at the end of input.
  bool readAvailable() {
    char chunk[4096];
    // One read a call, meant to follow a poll that found input, as it would otherwise block. Input
    // beyond the chunk stays in the kernel and makes the next poll return at once.
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      // An interrupted or empty read is not the end of input; any other error is treated as one.
      return errno == EINTR || errno == EAGAIN;
    }
    if (got == 0) {
      // A last line without its newline still counts as a command.
      if (!partial_.empty()) {
        lines_.push_back(std::move(partial_));
      }
      return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        // "plug\nun" queues "plug" and leaves "un" in partial_ for the next read to complete. The
        // clear afterwards gives the moved-from string a known state.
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
    // Tested before each command: a sleep merely sets the time, and the next round leaves the
    // later lines queued until it has passed.
    if (Clock::now() < sleepingUntil) {
      return true;
    }
    // Taken off the queue before it is carried out, so a line that fails is not tried again.
    const std::string line = std::move(lines.front());
    lines.pop_front();
    const ParsedLine parsed = parseCommand(line);
    // A parsed line has three outcomes: a problem, nothing to do, or a command. Problems go to the
    // user and to the log, and the lines after it still run.
    if (!parsed) {
      std::fprintf(stderr, "tivolan-virtual-generator: %s\n", parsed.problem().c_str());
      log.write("ERROR " + parsed.problem());
      continue;
    }
    if (!parsed->has_value()) {
      continue;  // a blank line or a comment
    }
    const GeneratorCommand& command = **parsed;
    if (std::holds_alternative<QuitCommand>(command)) {
      // Lines queued behind a quit are dropped.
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
      // A command that throws, for instance because the kernel refuses a request, costs only that
      // command: the error is logged and the loop goes on.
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
  // Without waiting commands a running sleep has nothing to delay, so only events need to end the
  // poll.
  if (!commandsWaiting || now >= sleepingUntil) {
    return Forever;
  }
  // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and the loop would spin
  // until the time came.
  return static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(sleepingUntil - now).count());
}

// The device under test of --dut (none without it), or why its description is not one.
base::Result<std::optional<SimulatedDut>, options::Problem> makeDut(const Options& options) {
  // No --dut is a valid answer, an empty optional, and is kept apart from the failure below.
  if (!options.dut) {
    return std::optional<SimulatedDut>();
  }
  auto parsed = SimulatedDut::parse(*options.dut, options.audioRateHz);
  if (!parsed) {
    return base::fail("--dut: " + parsed.problem());
  }
  return std::optional<SimulatedDut>(std::move(parsed).value());
}

// --dut-response: "<hz> <gain dB> <phase degrees>" a line, the device's exact response.
// --dut-impedance: "<hz> <ohms> <degrees>", "<hz> open" or "<hz> short" a line.
int printDutCurve(const std::string& option, const std::string& list,
                  const std::optional<SimulatedDut>& dut) {
  if (!dut) {
    return options::endWithoutRun(ProgramName, {}, option + " needs --dut", std::cout, std::cerr);
  }
  std::size_t start = 0;
  // The bound includes the end of the list, so an empty list or a trailing comma yields an empty
  // item, which is refused. "100,1000" starts at 0 and 4, then at 9, past its length of 8, and
  // ends.
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    char* stop = nullptr;
    const double hz = std::strtod(item.c_str(), &stop);
    // The empty item needs its own test because its stop already points at the terminator. Writing
    // !(hz > 0.0) refuses NaN too, which hz <= 0.0 would let through.
    if (item.empty() || *stop != '\0' || !(hz > 0.0)) {
      return options::endWithoutRun(ProgramName, {}, option + ": not a frequency: " + item,
                                    std::cout, std::cerr);
    }
    if (option == "--dut-response") {
      const std::complex<double> h = dut->response(hz);
      // A gain of 0, as a short stage gives, prints as minus infinity. The phase is wrapped to
      // half a turn either way, so a long delay shows jumps.
      std::printf("%.6f %.6f %.6f\n", hz, 20.0 * std::log10(std::abs(h)),
                  std::arg(h) * 180.0 / std::numbers::pi);
    } else if (const auto z = dut->deviceImpedance(hz); !z) {
      return options::endWithoutRun(ProgramName, {},
                                    option + " needs a speaker, resistor, open or short stage",
                                    std::cout, std::cerr);
    } else if (!std::isfinite(std::abs(*z))) {
      std::printf("%.6f open\n", hz);
    } else if (std::abs(*z) == 0.0) {
      // A resistor stage with an RD of 0 ends up here too and reads as a short.
      std::printf("%.6f short\n", hz);
    } else {
      std::printf("%.6f %.9f %.6f\n", hz, std::abs(*z), std::arg(*z) * 180.0 / std::numbers::pi);
    }
    start = end + 1;
  }
  return EXIT_SUCCESS;
}

// Runs the generator until quit, a stop signal or the end of input, then removes the device. Each
// round runs the queued commands, passes the channels to the sound, waits in poll and serves what
// became ready. Failures while setting up leave as exceptions for main() to report.
int serve(const Options& options, std::optional<SimulatedDut> dut, std::FILE* logFile) {
  // SIGINT and SIGTERM end the generator like quit, through the poll loop, so that the device
  // is removed cleanly.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked signals stay pending for signalfd to report instead of ending the process. Doing this
  // before anything else is created covers the whole setup, and any thread started later inherits
  // the mask.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  // Otherwise a log written to a pipe whose reader has gone would end the process before it could
  // unplug the device.
  std::signal(SIGPIPE, SIG_IGN);

  // The generator keeps references to uhid and log, so both are declared before it and destroyed
  // after it.
  UhidDevice uhid(options.uhidPath);
  EventLog log(logFile);
  VirtualGenerator generator(uhid, log, options.identity, options.answer);
  generator.setAnswersGetReport(options.answerGetReport);
  std::unique_ptr<AudioOutput> audio;
  if (!options.audioDevice.empty()) {
    // The device moves into the sound here, so the log line below describes it from the option's
    // text instead.
    audio = std::make_unique<AudioOutput>(
        options.audioDevice, options.audioRateHz, options.audioBufferMs,
        std::make_unique<SoundingGenerator>(options.audioRateHz, std::move(dut), options.dutGen));
    log.write("AUDIO " + options.audioDevice + " rate=" + std::to_string(options.audioRateHz) +
              (options.dut ? " dut=" + *options.dut + " gen=" + std::to_string(options.dutGen)
                           : std::string()));
  }
  // What the channels sound like follows every report and command.
  const auto showChannels = [&] {
    // Without a playback device there is nothing to tell, so callers need not check.
    if (audio) {
      audio->show({generator.model().channel(1), generator.model().channel(2)});
    }
  };
  // Comes after the sound is set up: if that throws, the kernel has not yet been asked to create
  // the device.
  if (options.startPlugged) {
    generator.plug();
  }

  LineReader input;
  bool inputOpen = true;
  // The clock's epoch, which lies in the past and so means awake.
  Clock::time_point sleepingUntil{};
  // These index fds below and must follow the order of its initializers.
  enum { UhidSlot, SignalSlot, StreamSlot, InputSlot, SlotCount };
  for (;;) {
    // Runs before the poll because lines already read no longer make standard input ready; waiting
    // first could leave them in the queue.
    const bool goOn = runCommands(generator, log, input, sleepingUntil);
    showChannels();
    if (!goOn) {
      break;
    }
    // Both conditions are needed: after the input has closed, commands held back by a sleep still
    // get their turn.
    if (!inputOpen && input.lines().empty()) {
      break;  // the end of standard input is a quit
    }
    // poll skips an entry whose descriptor is -1. That leaves out the timer while no stream runs,
    // and standard input after its end, which would otherwise be ready on every round.
    pollfd fds[SlotCount] = {
        {uhid.fd(), POLLIN, 0},
        {signalFd, POLLIN, 0},
        {generator.streaming() ? generator.streamTimerFd() : -1, POLLIN, 0},
        {inputOpen ? STDIN_FILENO : -1, POLLIN, 0},
    };
    // An interrupted poll is no failure: revents are still 0, so the checks below do nothing and
    // the loop starts over.
    if (::poll(fds, SlotCount, pollTimeoutMs(sleepingUntil, !input.lines().empty())) < 0 &&
        errno != EINTR) {
      log.write("ERROR poll failed");
      return EXIT_FAILURE;
    }
    // Looked at before the other slots, so a stop request wins over waiting events. The signal
    // itself is not read, as the loop ends here.
    if (fds[SignalSlot].revents & POLLIN) {
      break;
    }
    // An exception in either call is logged and the loop continues; if serving the kernel throws,
    // the timer is passed over for this round.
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
    // A closed pipe can report a hang-up without POLLIN. Reading then finds the end of input and
    // takes the slot out of the poll.
    if (fds[InputSlot].revents & (POLLIN | POLLHUP)) {
      inputOpen = input.readAvailable();
    }
    // Reports from the kernel may have changed the channels; this shows the change before queued
    // commands can alter them again.
    showChannels();
  }
  if (audio) {
    log.write("AUDIO-END underruns=" + std::to_string(audio->underruns()) +
              " failures=" + std::to_string(audio->failures()));
  }
  // An unplug command may have removed the device already, so this happens only while one exists.
  if (uhid.created()) {
    generator.unplug();
  }
  log.write("QUIT");
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto parsed = parseOptions(args);
  if (!parsed) {
    return options::endWithoutRun(ProgramName, {}, parsed.problem(), std::cout, std::cerr);
  }
  const Options& options = *parsed;
  // Answered before the device is built, so a wrong --dut does not stand in the way of the help.
  if (options.help || options.version) {
    return options::endWithoutRun(ProgramName,
                                  options.help ? helpText() : options::versionText(ProgramName), {},
                                  std::cout, std::cerr);
  }
  // Built even when no sound is asked for, so a wrong description is refused in every run and the
  // two printing options can use it.
  auto dut = makeDut(options);
  if (!dut) {
    return options::endWithoutRun(ProgramName, {}, dut.problem(), std::cout, std::cerr);
  }
  // Tested first: with both printing options given, the response alone is printed. Neither touches
  // the uhid node or the log file.
  if (options.dutResponseAt) {
    return printDutCurve("--dut-response", *options.dutResponseAt, *dut);
  }
  if (options.dutImpedanceAt) {
    return printDutCurve("--dut-impedance", *options.dutImpedanceAt, *dut);
  }
  std::FILE* logFile = stdout;
  if (!options.logPath.empty()) {
    // Opened once the command line has proved good, because "w" empties an existing file.
    logFile = std::fopen(options.logPath.c_str(), "w");
    if (logFile == nullptr) {
      std::perror(options.logPath.c_str());
      return EXIT_FAILURE;
    }
  }
  try {
    return serve(options, std::move(dut).value(), logFile);
  } catch (const std::exception& e) {
    // Setup failures such as a uhid node that cannot be opened arrive here and end the program
    // with a failure status.
    std::fprintf(stderr, "tivolan-virtual-generator: %s\n", e.what());
    return EXIT_FAILURE;
  }
}
