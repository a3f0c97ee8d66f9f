// The sweep and list commands, INITiate, ABORt and the waiting *OPC? and *WAI, run against a
// fake generator and a fake sequencer: what each setting reads back, which values are refused
// and leave everything as it was, what INITiate starts, and when a line is held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/Executor.h"
#include "tests/scpi/FakeGenerator.h"
#include "tests/scpi/FakeSequencer.h"

namespace scpi {
namespace {

// Feeds command lines to an Executor wired to two fakes and checks the answers, the error queue
// and what the fakes recorded. A run started by INITiate goes on until the test calls finish() on
// the fake sequencer or a command ends it, which lets a test decide when a waiting line may go on.
// Lines that may wait go through runLine and resumeLine; answer() uses executeLine, which cannot
// hold a line. The identity's four fields come back joined by commas as the answer to *IDN?.
const Identity TestIdentity{"Quorvel", "Tivolan", "0", "9.9.9"};

// Every sweep and list setting of one generator, in one line.
std::string setupQuery(int generator) {
  // After SOURn:SWE:STAR? the short headers STOP? to COUN? are read at the same level of the
  // command tree; a leading colon goes back to the root, so the source has to be named again for
  // FREQ and LIST. The answer holds ten fields, and nothing stands between the last two semicolons
  // of DefaultSetup because the default frequency list is empty.
  const std::string source = "SOUR" + std::to_string(generator);
  return source + ":SWE:STAR?;STOP?;POIN?;SPAC?;DWEL?;DIR?;COUN?;:" + source +
         ":FREQ:MODE?;:" + source + ":LIST:FREQ?;DWEL?";
}
constexpr std::string_view DefaultSetup = "100.000;10000.000;11;LIN;0.010000;UP;1;FIX;;0.010000";

struct Rig {
  FakeGenerator generator;
  FakeSequencer sequencer;
  // Declared last because members are built in order of declaration and this one is handed both
  // fakes; it is also destroyed before them.
  Executor executor{generator, TestIdentity, {}, &sequencer};

  std::string answer(std::string_view line) {
    // A line without a response becomes a marker text, which keeps it apart from a response that
    // is an empty string, such as that of an empty list.
    return executor.executeLine(line).value_or("<none>");
  }
  std::vector<int> drainErrors() {
    std::vector<int> codes;
    // Each SYST:ERR? takes the oldest entry off the queue, so the loop ends and the codes keep
    // their order. stoi stops at the comma after the code.
    while (executor.errorCount() > 0) {
      codes.push_back(std::stoi(answer("SYST:ERR?")));
    }
    return codes;
  }
};

std::string repeated(std::string_view value, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ',';
    }
    text += value;
  }
  return text;
}

TEST(StepCommands, EachSettingReadsBackAsItWasSetInEveryForm) {
  struct Case {
    const char* name;
    std::string line;
    std::string response;
  };
  // Frequencies read back in hertz with three decimals and dwells in seconds with six, whatever
  // unit was sent: 2.5 kHz gives 2500.000 and 20 ms gives 0.020000. A header without SOUR
  // addresses generator 1: in "generators apart" the 7 goes to generator 2, and the plain
  // SWE:POIN? still answers the default 11.
  const Case cases[] = {
      {"the defaults", setupQuery(1), std::string(DefaultSetup)},
      {"start with a suffix", "SOUR2:SWE:STAR 2.5 kHz;STAR?", "2500.000"},
      {"stop, long forms", "SOURce1:SWEep:STOP 20000;:SOURCE1:SWEEP:STOP?", "20000.000"},
      {"start as FREQuency:STARt", "FREQ:STAR 50;:SWE:STAR?", "50.000"},
      {"stop as FREQuency:STOP", "SWE:STOP 70;:FREQ:STOP?", "70.000"},
      {"start MAX", "SWE:STAR MAX;STAR?", "4294967.295"},
      {"stop DEF after a change", "SWE:STOP 5;STOP DEF;STOP?", "10000.000"},
      {"points", "SWE:POIN 5;POIN?", "5"},
      {"points rounded", "SWE:POIN 4.6;POIN?", "5"},
      {"points MAX", "SWE:POIN MAX;POIN?", "100000"},
      {"points MIN asked", "SWE:POIN? MIN", "2"},
      {"spacing LOGarithmic", "SWE:SPAC LOGarithmic;SPAC?", "LOG"},
      {"spacing back to LIN", "SWE:SPAC LOG;SPAC LINEAR;SPAC?", "LIN"},
      {"dwell in ms", "SWE:DWEL 20 ms;DWEL?", "0.020000"},
      {"dwell at the floor", "SWE:DWEL 0.001;DWEL?", "0.001000"},
      {"dwell MAX asked", "SWE:DWEL? MAX", "3600.000000"},
      {"direction", "SWE:DIR DOWN;DIR?", "DOWN"},
      {"count", "SWE:COUN 3;COUN?", "3"},
      {"mode SWEep", "FREQ:MODE SWEEP;MODE?", "SWE"},
      {"mode LIST", "SOUR2:FREQ:MODE LIST;MODE?", "LIST"},
      {"mode CW is FIXed", "FREQ:MODE SWE;MODE CW;MODE?", "FIX"},
      {"list", "LIST:FREQ 100,1 kHz,2.5e3;FREQ?", "100.000,1000.000,2500.000"},
      {"list dwells", "LIST:DWEL 0.01,20 MS;DWEL?", "0.010000,0.020000"},
      {"a longest list", "LIST:FREQ " + repeated("1", MaxListPoints) + ";:LIST:FREQ?",
       repeated("1.000", MaxListPoints)},
      {"generators apart", "SOUR2:SWE:POIN 7;:SWE:POIN?;:SOUR2:SWE:POIN?", "11;7"},
      {"no run yet: no lateness", "SWE:LATE?", "0,0.000000,0.000000"},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.answer(c.line), c.response) << c.name;
    EXPECT_TRUE(rig.drainErrors().empty()) << c.name;
    EXPECT_TRUE(rig.generator.sent.empty()) << c.name << ": a setting sends nothing";
  }
}

TEST(StepCommands, ARefusedValueQueuesItsErrorAndChangesNothing) {
  struct Case {
    std::string line;
    int error;
  };
  // The code tells what was refused: -222 a value out of range, -223 too many values, -224 an
  // unknown word, -131 a wrong unit, -104 a wrong type. 0.5 MS is 0.0005 s, under the floor of
  // 0.001 s, and 5 MHZ is 5000000 Hz, over the maximum of 4294967.295 Hz. A list that is too long
  // answers -223 even when its values are out of range as well, as the row of 1e999 shows.
  const Case cases[] = {
      {"SWE:POIN 100001", -222},
      {"SWE:POIN 1e9", -222},
      {"SWE:POIN 1", -222},
      {"SWE:POIN -5", -222},
      {"SWE:POIN 5 HZ", -131},
      {"SWE:POIN \"5\"", -104},
      {"SWE:POIN LOTS", -224},
      {"SWE:COUN 0", -222},
      {"SWE:COUN 10001", -222},
      {"SWE:DWEL 0.0009", -222},
      {"SWE:DWEL 0.5 MS", -222},
      {"SWE:DWEL 1e-300", -222},
      {"SWE:DWEL -1", -222},
      {"SWE:DWEL 3601", -222},
      {"SWE:DWEL 5 KHZ", -131},
      {"SWE:STAR 5 MHZ", -222},
      {"SWE:STOP -1", -222},
      {"SWE:STAR 10 S", -131},
      {"SWE:SPAC CUBIC", -224},
      {"SWE:DIR 1", -104},
      {"SWE:DIR SIDEWAYS", -224},
      {"SWE:POIN 5,6", -108},
      {"SWE:POIN", -109},
      {"FREQ:MODE RAMP", -224},
      {"FREQ:MODE 1", -104},
      {"LIST:FREQ " + repeated("100", MaxListPoints + 1), -223},
      {"LIST:FREQ " + repeated("1e999", 100'000), -223},
      {"LIST:FREQ 100,1e999", -222},
      {"LIST:FREQ 100,5 MHZ", -222},
      {"LIST:FREQ 100,MAX", -104},
      {"LIST:FREQ", -109},
      {"LIST:DWEL 0.01,0", -222},
      {"LIST:DWEL " + repeated("0.01", MaxListPoints + 1), -223},
      {"SWE:LATE? 1", -108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    Rig rig;
    // Both generators first leave their defaults, so a refusal that put defaults back would show
    // up as well as one that stored a value. The last command has no SOUR and fills generator 1's
    // list.
    rig.answer("SOUR1:SWE:POIN 9;:SOUR2:SWE:DWEL 0.5;:LIST:FREQ 5,6");
    const std::string before1 = rig.answer(setupQuery(1));
    const std::string before2 = rig.answer(setupQuery(2));
    rig.answer(c.line);
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{c.error});
    EXPECT_EQ(rig.answer(setupQuery(1)), before1);
    EXPECT_EQ(rig.answer(setupQuery(2)), before2);
    EXPECT_TRUE(rig.generator.sent.empty());
    EXPECT_TRUE(rig.sequencer.started.empty());
  }
}

TEST(StepCommands, InitiateStartsEachArmedGeneratorWithItsSetup) {
  Rig rig;
  EXPECT_EQ(rig.answer("FREQ:MODE SWE;:SWE:STAR 100;STOP 1000;POIN 5;SPAC LOG;DWEL 0.02;"
                       "DIR DOWN;COUN 2;:SOUR2:FREQ:MODE LIST;:SOUR2:LIST:FREQ 10,20,30;DWEL 0.5"),
            "<none>");
  EXPECT_EQ(rig.answer("INIT"), "<none>");
  EXPECT_TRUE(rig.drainErrors().empty());
  ASSERT_EQ(rig.sequencer.started.size(), 2u);
  StepSetup sweep;
  sweep.mode = FrequencyMode::Sweep;
  // In order: start, stop, points, spacing, dwell, downwards, count. DIR DOWN becomes true and
  // COUN 2 the last 2.
  sweep.sweep = {100.0, 1000.0, 5, SweepSpacing::Logarithmic, 0.02, true, 2};
  EXPECT_EQ(rig.sequencer.started[0].first, 1);
  EXPECT_EQ(rig.sequencer.started[0].second, sweep);
  StepSetup list;
  list.mode = FrequencyMode::List;
  // One dwell for three frequencies is allowed; two for three is refused at INITiate, as the next
  // test shows.
  list.list = {{10.0, 20.0, 30.0}, {0.5}};
  EXPECT_EQ(rig.sequencer.started[1].first, 2);
  EXPECT_EQ(rig.sequencer.started[1].second, list);

  // Running: a second INITiate is ignored; once both end, INIT:IMMediate starts them again.
  EXPECT_EQ(rig.answer("INIT"), "<none>");
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{-213});
  rig.sequencer.finish(1);
  rig.sequencer.finish(2);
  EXPECT_EQ(rig.answer("INITiate:IMMediate"), "<none>");
  EXPECT_TRUE(rig.drainErrors().empty());
  EXPECT_EQ(rig.sequencer.started.size(), 4u);
}

TEST(StepCommands, AnInitiateThatCannotStartEveryArmedRunStartsNone) {
  struct Case {
    const char* name;
    std::string setup;
    std::string init;
    int error;
  };
  // The settings are accepted one by one; only INITiate looks at them together. In the second row
  // generator 1's sweep could run, yet it does not start, so both generators have to be checked
  // before the first start. A logarithmic sweep multiplies by a constant ratio from step to step,
  // which can neither leave 0 Hz nor reach it.
  const Case cases[] = {
      {"nothing armed", "SWE:POIN 5", "INIT", -221},
      {"an empty list beside a good sweep", "FREQ:MODE SWE;:SOUR2:FREQ:MODE LIST", "INIT", -221},
      {"two dwells for three points", "FREQ:MODE LIST;:LIST:FREQ 1,2,3;DWEL 0.1,0.2", "INIT", -221},
      {"a logarithmic sweep from 0 Hz", "FREQ:MODE SWE;:SWE:SPAC LOG;STAR 0", "INIT", -221},
      {"a logarithmic sweep to 0 Hz", "SOUR2:FREQ:MODE SWE;:SOUR2:SWE:SPAC LOG;STOP MIN", "INIT",
       -221},
      {"INITiate takes no parameter", "FREQ:MODE SWE", "INIT 1", -108},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.answer(c.setup);
    rig.answer(c.init);
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{c.error}) << c.name;
    EXPECT_TRUE(rig.sequencer.started.empty()) << c.name;
  }
  Rig refused;
  refused.sequencer.refusal = "the first step's report could not be written";
  refused.answer("FREQ:MODE SWE;:INIT");
  EXPECT_EQ(refused.answer("SYST:ERR?"),
            "-300,\"Device-specific error;the first step's report could not be written\"");

  FakeGenerator generator;
  Executor without(generator, TestIdentity);
  without.executeLine("FREQ:MODE SWE;:INIT");
  EXPECT_EQ(without.executeLine("SYST:ERR?"),
            "-300,\"Device-specific error;this instrument runs no sweeps\"");
}

// *OPC? and *WAI hold the rest of their line while a run goes on, the answers before them kept;
// the line goes on, as often as it is resumed, only once no run goes on.
TEST(StepCommands, OperationCompleteWaitsForTheRunsAndHoldsTheRestOfItsLine) {
  Rig rig;
  rig.answer("FREQ:MODE SWE;:SOUR2:FREQ:MODE SWE");
  // FREQ? answers before the hold because it stands before *OPC?. A held run has no response; the
  // answers so far travel in held, which the caller must keep for resumeLine.
  LineRun run = rig.executor.runLine("INIT;:FREQ?;*OPC?;:SWE:POIN?;*WAI;*IDN?");
  ASSERT_TRUE(run.held.has_value());
  EXPECT_FALSE(run.response.has_value());
  EXPECT_EQ(run.held->response, "2500.500");
  EXPECT_TRUE(rig.executor.operationsPending());

  rig.sequencer.finish(1);
  run = rig.executor.resumeLine(*run.held);
  ASSERT_TRUE(run.held.has_value()) << "generator 2 still runs";
  rig.sequencer.finish(2);
  EXPECT_FALSE(rig.executor.operationsPending());
  run = rig.executor.resumeLine(*run.held);
  EXPECT_FALSE(run.held.has_value());
  // The kept 2500.500 comes first, then 1 from *OPC?, the default 11 points and the identity; *WAI
  // answers nothing. The final response is therefore complete, and the caller must not send the
  // held part as well.
  EXPECT_EQ(run.response, "2500.500;1;11;Quorvel,Tivolan,0,9.9.9");
  EXPECT_EQ(rig.sequencer.started.size(), 2u) << "INIT ran once";

  // A line that starts again after its *OPC? waits again.
  run = rig.executor.runLine("INIT;*OPC?;INIT;*OPC?");
  ASSERT_TRUE(run.held.has_value());
  rig.sequencer.finish(1);
  rig.sequencer.finish(2);
  run = rig.executor.resumeLine(*run.held);
  ASSERT_TRUE(run.held.has_value());
  EXPECT_EQ(run.held->response, "1");
  rig.sequencer.finish(1);
  rig.sequencer.finish(2);
  EXPECT_EQ(rig.executor.resumeLine(*run.held).response, "1;1");
  EXPECT_TRUE(rig.drainErrors().empty());

  // Without a run nothing waits.
  EXPECT_EQ(rig.answer("*OPC?;*WAI;*OPC?"), "1;1");
}

TEST(StepCommands, ACallerThatCannotHoldALineGetsAnErrorNotAFalseOne) {
  Rig rig;
  rig.answer("FREQ:MODE SWE;:INIT");
  // executeLine returns the answers given before the wait and drops the rest: no 1 from *OPC? and
  // no identity.
  EXPECT_EQ(rig.answer("FREQ?;*OPC?;*IDN?"), "2500.500");
  EXPECT_EQ(rig.answer("SYST:ERR?").substr(0, 27), "-300,\"Device-specific error");
}

TEST(StepCommands, OperationCompleteSetsItsEventBitOnceTheRunsEnd) {
  Rig rig;
  // Unlike *OPC?, *OPC does not hold its line. It only asks for the bit, worth 1 in *ESR?, to be
  // set once the run has ended.
  rig.answer("FREQ:MODE SWE;:INIT;*OPC");
  EXPECT_EQ(rig.answer("*ESR?"), "0");
  rig.sequencer.finish(1);
  EXPECT_EQ(rig.answer("*ESR?"), "1");
  EXPECT_EQ(rig.answer("*ESR?"), "0") << "reading clears it";
  EXPECT_EQ(rig.answer("*OPC;*ESR?"), "1") << "no run: at once";
}

// A new frequency ends its generator's run; FUNCtion and OUTPut do not; ABORt, FREQ:MODE FIXed
// and *RST end them.
TEST(StepCommands, ANewFrequencyEndsItsGeneratorsRunAndNothingElseDoes) {
  struct Case {
    const char* name;
    std::string_view line;
    std::vector<int> aborted;
  };
  // aborted lists generator numbers in the order in which their runs were ended. Sending FREQ:MODE
  // SWEep to a generator already in that mode leaves its run alone, and settings changed while it
  // runs are taken without an error.
  const Case cases[] = {
      {"FREQuency", "FREQ 440", {1}},
      {"the other generator's FREQuency", "SOUR2:FREQ 440", {2}},
      {"the scopes' BSWV FRQ", "C1:BSWV FRQ,10", {1}},
      {"FUNCtion", "FUNC SQU", {}},
      {"OUTPut", "OUTP OFF;:OUTP2 ON", {}},
      {"a sweep setting", "SWE:POIN 3;:LIST:FREQ 4,5", {}},
      {"FREQ:MODE FIXed", "FREQ:MODE FIX", {1}},
      {"FREQ:MODE SWEep again", "FREQ:MODE SWE", {}},
      {"ABORt", "ABOR", {1, 2}},
      {"*RST", "*RST", {1, 2}},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Both generators run, so ending the wrong one, or both instead of one, changes the list.
    rig.answer("FREQ:MODE SWE;:SOUR2:FREQ:MODE SWE;:INIT");
    rig.answer(c.line);
    EXPECT_EQ(rig.sequencer.aborted, c.aborted) << c.name;
    EXPECT_TRUE(rig.drainErrors().empty()) << c.name;
  }
  Rig reset;
  reset.answer("FREQ:MODE SWE;:SWE:POIN 5;:SOUR2:LIST:FREQ 1,2;*RST");
  EXPECT_TRUE(reset.drainErrors().empty());
  EXPECT_EQ(reset.answer(setupQuery(1)), DefaultSetup) << "*RST sets the defaults";
  EXPECT_EQ(reset.answer(setupQuery(2)), DefaultSetup);
}

TEST(StepCommands, ARunThatEndedOnAFailedWriteIsQueuedAndLatenessIsTheSequencers) {
  Rig rig;
  // Set straight in the fake: the executor has to collect the failure on a later line and queue it
  // once, so the second SYST:ERR? finds nothing.
  rig.sequencer.failures = {"SOURce1: the report of step 3 could not be written; the run ended"};
  // Entry 1 is what SOUR2 reads back, one less than the generator's number; started, aborted and
  // finish() use the number itself.
  rig.sequencer.latenessOf[1] = {5, 0.000125, 0.0025};
  EXPECT_EQ(rig.answer("SOUR2:SWE:LATE?"), "5,0.000125,0.002500");
  EXPECT_EQ(rig.answer("SYST:ERR?"),
            "-300,\"Device-specific error;SOURce1: the report of step 3 could not be written; the "
            "run ended\"");
  EXPECT_EQ(rig.answer("SYST:ERR?"), "0,\"No error\"");
}

}  // namespace
}  // namespace scpi

namespace scpi {
namespace {

// *OPC? after a change answers 1 only once the generator's report shows it: held while it does
// not yet, an error once the wait is over, at once for a generator that does not report.
TEST(OperationComplete, AnswersOneOnlyOnceTheGeneratorsReportShowsTheChange) {
  using Echo = Instrument::Echo;
  struct Case {
    const char* name;
    Echo echo;
    bool held;
    std::optional<std::string> response;
    std::vector<int> errors;
  };
  // FREQ? answers 440.000 in each row, since only *OPC? depends on the report. A missing change
  // leaves *OPC? without an answer and queues -300; a generator that does not report can never
  // show a change, so waiting for it would be pointless.
  const Case cases[] = {
      {"shown", Echo::Shown, false, "440.000;1", {}},
      {"a generator that does not report", Echo::Silent, false, "440.000;1", {}},
      {"not yet", Echo::Pending, true, std::nullopt, {}},
      {"missing", Echo::Missing, false, "440.000", {-300}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.generator.echo = c.echo;
    const LineRun run = rig.executor.runLine("FREQ 440;FREQ?;*OPC?");
    EXPECT_EQ(run.held.has_value(), c.held) << c.name;
    EXPECT_EQ(run.response, c.response) << c.name;
    EXPECT_EQ(rig.drainErrors(), c.errors) << c.name;
    if (run.held) {
      EXPECT_EQ(run.held->response, "440.000") << c.name;
      // This result is dropped and the same held line is resumed again below, so resuming must
      // leave it as it was.
      EXPECT_TRUE(rig.executor.resumeLine(*run.held).held) << c.name << ": still not shown";
      rig.generator.echo = Echo::Shown;
      EXPECT_EQ(rig.executor.resumeLine(*run.held).response, "440.000;1") << c.name;
    }
  }
  Rig missing;
  missing.generator.echo = Echo::Missing;
  missing.answer("*OPC?");
  EXPECT_EQ(missing.answer("SYST:ERR?"),
            "-300,\"Device-specific error;the generator's report did not show the last change\"");
  EXPECT_EQ(missing.answer("*WAI;*IDN?"), "Quorvel,Tivolan,0,9.9.9") << "*WAI waits for runs only";
}

TEST(OperationComplete, ACallerThatCannotHoldALineWaitsForTheReportThere) {
  using Echo = Instrument::Echo;
  Rig rig;
  rig.generator.echo = Echo::Pending;
  // echo is what the report shows at first, echoAfterWait what it shows once the executor has
  // waited.
  rig.generator.echoAfterWait = Echo::Shown;
  EXPECT_EQ(rig.answer("FREQ 440;*OPC?;FUNC SQU;*OPC?"), "1;1");
  EXPECT_EQ(rig.generator.echoWaits, 1) << "waited once, for the first; the fake shows the second";
  rig.generator.echo = Echo::Pending;
  rig.generator.echoAfterWait = Echo::Missing;
  EXPECT_EQ(rig.answer("*OPC?"), "<none>");
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{-300});
  rig.generator.echoAfterWait = Echo::Pending;  // an instrument whose wait ends too early
  EXPECT_EQ(rig.answer("*OPC?"), "<none>");
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{-300}) << "an error, never a false 1";
}

}  // namespace
}  // namespace scpi
