// The instrument's side of SCPI: runs each line a client sends against the generator, keeps the
// one error queue and the IEEE 488.2 status registers, and returns the response message.
//
// The one way to fail in scpi/: a base::Result whose Problem is the SCPI Error (code and detail)
// for what a client sends, and Instrument::Fault for what the generator does. A Result's Error
// ends its line and goes to the queue. Nothing here throws for what a client or a device does.
//
// A line runs unit by unit, each whole before the next (a change reads the generator's state,
// merges the change into it and sends one report). The first error ends the line: it goes to the
// queue and what follows it is not run, as a 488.2 parser discards the rest of a message it could
// not take. A command of the scopes' dialect (scpi/ScopeDialect.h) is the exception: refused, it
// is left undone, and the line goes on, as the dialect's generators do. Nothing a client sends
// makes the executor throw.
//
// *OPC? answers 1 once every change is done: once the generator's own report shows the last
// report written to it (Instrument::lastWriteEcho), or at once for a generator that does not
// report; when no report shows it within the instrument's bound, -300 says so instead.
//
// Sweeps and lists (SOURce#:SWEep, LIST, FREQuency:MODE, INITiate, ABORt) are run by the
// Sequencer the executor is given; without one INITiate is refused. *OPC? and *WAI wait for every
// run to end: runLine() then stops its line there and hands back the rest (HeldLine), which the
// caller runs with resumeLine() once operationsPending() is false, so the loop serves the other
// clients meanwhile. A new frequency for a generator (FREQuency, FREQuency:MODE FIXed, the scopes'
// BSWV FRQ) ends its run first, as a generator's front panel does; FUNCtion and OUTPut do not.
//
// *SAV n and *RCL n (0 to 9) keep and give back both generators' settings with their sweep and
// list setups, through the SettingsMemory the executor is given. *RST sets the device's settings
// to their defaults and leaves the memories as they are, as IEEE 488.2 has it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "scpi/CommandTree.h"
#include "scpi/ErrorQueue.h"
#include "scpi/Instrument.h"
#include "scpi/ProgramMessage.h"
#include "scpi/SavedSettings.h"
#include "scpi/ScopeDialect.h"
#include "scpi/StepSetup.h"

namespace scpi {

// What *IDN? tells: maker, model, serial number and firmware (here: daemon) version. The serial
// number is the bound generator's own when it has one; this one (0: unknown) otherwise.
struct Identity {
  std::string maker;
  std::string model;
  std::string serial = "0";
  std::string version;
};

// The standard event status register's bits (IEEE 488.2).
inline constexpr std::uint8_t EsrOperationComplete = 0x01;
inline constexpr std::uint8_t EsrQueryError = 0x04;
inline constexpr std::uint8_t EsrDeviceDependentError = 0x08;
inline constexpr std::uint8_t EsrExecutionError = 0x10;
inline constexpr std::uint8_t EsrCommandError = 0x20;
// The status byte's bits.
inline constexpr std::uint8_t StbErrorAvailable = 0x04;
inline constexpr std::uint8_t StbEventStatusSummary = 0x20;

// The SCPI version this instrument follows, as SYSTem:VERSion? answers.
inline constexpr std::string_view ScpiVersion = "1999.0";

// The rest of a line that waits at a *OPC? or *WAI for the runs to end, from that unit on.
struct HeldLine {
  std::vector<std::string> units;
  std::vector<Mnemonic> path;           // the current path the unit before it left
  std::optional<std::string> response;  // the answers before it
};

struct LineRun {
  std::optional<std::string> response;  // when the line has run to its end
  std::optional<HeldLine> held;         // when it waits
};

class Executor {
 public:
  // Where the executor says what a client cannot see in an answer: what the scopes' dialect
  // refused and what it took without a change (scpi/ScopeDialect.h). One line per call.
  using Log = std::function<void(const std::string&)>;

  Executor(Instrument& instrument, Identity identity, Log log = {}, Sequencer* sequencer = nullptr,
           SettingsMemory* memory = nullptr);

  // Runs one line, or as much of it as runs before a *OPC? or *WAI that must wait.
  LineRun runLine(std::string_view line);
  // Goes on with a held line; it may wait again (a later INITiate).
  LineRun resumeLine(HeldLine held);
  // True while a sweep or list runs.
  bool operationsPending() const;

  // Runs one line (without its newline). The answers of its queries joined by ';', or nothing
  // when it asked nothing or no query was answered. For callers that cannot hold a line: a
  // *OPC? that waits for the generator's report waits here (Instrument::awaitEcho); a *OPC? or
  // *WAI that would wait for a sweep or list ends the line with -300.
  std::optional<std::string> executeLine(std::string_view line);
  // A line longer than the transport takes was dropped whole: -223 goes to the queue.
  void lineDropped();

  std::size_t errorCount() const { return errors_.size(); }

 private:
  // The answer of a query, nothing for a command; or the error that ends the line.
  using Outcome = base::Result<std::optional<std::string>, Error>;
  LineRun runUnits(const std::vector<std::string_view>& units, std::vector<Mnemonic> path,
                   std::optional<std::string> response);
  Outcome run(const ResolvedCommand& resolved, const ProgramUnit& unit);
  // The sweep and list commands, INITiate and ABORt.
  Outcome runStepSetting(const ResolvedCommand& resolved, const ProgramUnit& unit);
  Outcome runFrequencyMode(int generator, const ProgramUnit& unit);
  Outcome runList(Command command, int generator, const ProgramUnit& unit);
  Outcome runInitiate(const ProgramUnit& unit);
  Outcome runLateness(int generator, const ProgramUnit& unit);
  void abortRun(int generator);
  Outcome runMemory(Command command, const ProgramUnit& unit);
  // Queues the runs that ended on a failed write, and sets *OPC's bit once the runs have ended.
  void noteRunsEnded();
  Outcome runCommon(Command command, const ProgramUnit& unit);
  Outcome runFrequency(int generator, const ProgramUnit& unit);
  Outcome runSynthesized(int generator);
  Outcome runFunction(int generator, const ProgramUnit& unit);
  Outcome runOutput(int generator, const ProgramUnit& unit);
  // A command of the scopes' dialect. It never ends its line: a refused command sends nothing,
  // its error goes to the queue and the log, and the line goes on.
  Outcome runScope(const ResolvedCommand& resolved, const ProgramUnit& unit);
  Outcome runBasicWave(int generator, const ProgramUnit& unit);
  Outcome runChannelOutput(int generator, const ProgramUnit& unit);
  // Logs each fixed setting the first time a client gives it.
  void noteTaken(const std::vector<scope::FixedSetting>& taken);
  // Sends one generator's change, the other kept as the generator reports it.
  Outcome change(int generator, std::optional<bool> running, std::optional<std::uint16_t> ctrlWord,
                 std::optional<double> frequencyHz);
  Outcome sendReport(const TReportBuffer& report);
  void queue(Error error);
  std::uint8_t statusByte() const;

  Instrument& instrument_;
  Identity identity_;
  Log log_;
  // The frequency a client last gave each generator in the scopes' dialect, which C#:BSWV?
  // answers as it was written for as long as the generator runs what the report made of it.
  std::array<std::optional<double>, GenCount> writtenHz_;
  std::array<bool, scope::FixedSettingCount> fixedNoted_{};
  ErrorQueue errors_;
  std::uint8_t eventStatus_ = 0;
  std::uint8_t eventStatusEnable_ = 0;
  Sequencer* sequencer_;
  SettingsMemory* memory_;
  std::array<StepSetup, GenCount> steps_{};
  bool operationCompleteArmed_ = false;  // *OPC was sent while a run went on
};

}  // namespace scpi
