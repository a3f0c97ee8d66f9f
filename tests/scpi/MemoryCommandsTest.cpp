// *SAV and *RCL against a fake generator and memories kept in the test: what is kept, what comes
// back in one report, which memories a client may name, and that *RST leaves the memories.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "scpi/Executor.h"
#include "tests/scpi/FakeGenerator.h"
#include "tests/scpi/FakeMemory.h"
#include "tests/scpi/FakeSequencer.h"

namespace scpi {
namespace {

struct Rig {
  FakeGenerator generator;  // generator 1 on, triangle, 2500.5 Hz; generator 2 off, square, 100 Hz
  FakeSequencer sequencer;
  FakeMemory memory;
  Executor executor{
      generator, Identity{"Quorvel", "Tivolan", "0", "9.9.9"}, {}, &sequencer, &memory};

  std::string answer(std::string_view line) {
    return executor.executeLine(line).value_or("<none>");
  }
  // Each SYST:ERR? has to take one entry off the queue, or the loop would not end.
  std::vector<std::string> drainErrors() {
    std::vector<std::string> errors;
    while (executor.errorCount() > 0) {
      errors.push_back(answer("SYST:ERR?"));
    }
    return errors;
  }
};

// A leading colon goes back to the root; without one the header continues the path before it. So
// the FUNC? after :SOUR2:FREQ? asks for generator 2's waveform, which is the SQU in the answer
// below.
constexpr std::string_view Everything =
    "FREQ?;FUNC?;:OUTP?;:SOUR2:FREQ?;FUNC?;:OUTP2?;:FREQ:MODE?;:SWE:POIN?;:SOUR2:LIST:FREQ?";

TEST(MemoryCommands, RecallGivesBackBothGeneratorsAndTheirSetupsInOneReport) {
  Rig rig;
  rig.answer("FREQ:MODE SWE;:SWE:POIN 7;:SOUR2:LIST:FREQ 10,20");
  const std::string saved = rig.answer(Everything);
  EXPECT_EQ(saved, "2500.500;TRI;1;100.000;SQU;0;SWE;7;10.000,20.000");
  EXPECT_EQ(rig.answer("*SAV 4"), "<none>");
  EXPECT_TRUE(rig.generator.sent.empty()) << "*SAV sends nothing";

  rig.answer("*RST;:SOUR2:FREQ 5;:FUNC SIN");
  // If the settings did not differ here, a *RCL that did nothing would pass the last comparison.
  ASSERT_NE(rig.answer(Everything), saved);
  const std::size_t sentBefore = rig.generator.sent.size();
  EXPECT_EQ(rig.answer("*RCL 4"), "<none>");
  EXPECT_EQ(rig.generator.sent.size(), sentBefore + 1) << "one report for both generators";
  EXPECT_EQ(rig.answer(Everything), saved);
  EXPECT_TRUE(rig.drainErrors().empty());
}

TEST(MemoryCommands, ResetLeavesTheMemoriesAndRecallEndsTheRuns) {
  Rig rig;
  rig.answer("*SAV 0;*RST");
  EXPECT_TRUE(rig.memory.memories[0].has_value());
  rig.answer("FREQ:MODE SWE;:SOUR2:FREQ:MODE SWE;:INIT");
  rig.answer("*RCL 0");
  // The whole list is compared, so the earlier *RST, given while nothing ran, must not have called
  // abort().
  EXPECT_EQ(rig.sequencer.aborted, (std::vector<int>{1, 2}));
  EXPECT_EQ(rig.answer("FREQ:MODE?"), "FIX") << "the mode as it was saved";
}

TEST(MemoryCommands, AClientNamesAMemoryByItsNumberOnly) {
  struct Case {
    std::string line;
    std::string error;
  };
  // 1e999 is parsed as infinity, so the range has to be checked before the number becomes an int.
  const Case cases[] = {
      {"*RCL 3", "-222,\"Data out of range;memory 3 is empty\""},
      {"*SAV 10", "-222,\"Data out of range;0 to 9\""},
      {"*RCL -1", "-222,\"Data out of range;0 to 9\""},
      {"*SAV 1e9", "-222,\"Data out of range;0 to 9\""},
      {"*SAV 1e999", "-222,\"Data out of range;0 to 9\""},
      {"*SAV \"../../etc/passwd\"", "-104,\"Data type error;a whole number\""},
      {"*RCL NAME", "-224,\"Illegal parameter value;NAME\""},
      {"*SAV", "-109,\"Missing parameter\""},
      {"*SAV 1,2", "-108,\"Parameter not allowed;one parameter only\""},
      {"*SAV 1 HZ", "-131,\"Invalid suffix;HZ\""},
      {"*SAV? 1", "-113,\"Undefined header;*SAV?\""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.answer(c.line);
    EXPECT_EQ(rig.drainErrors(), std::vector<std::string>{c.error}) << c.line;
    EXPECT_TRUE(rig.generator.sent.empty()) << c.line;
    // Looks at all the memories, so a refused *SAV that landed under another number is found too.
    for (const auto& memory : rig.memory.memories) {
      EXPECT_FALSE(memory.has_value()) << c.line;
    }
  }
  Rig rig;
  // MAX is memory 9, MIN is memory 0, and 4.6 is rounded to 5.
  rig.answer("*SAV MAX;*SAV MIN;*SAV 4.6");
  EXPECT_TRUE(rig.drainErrors().empty());
  EXPECT_TRUE(rig.memory.memories[9] && rig.memory.memories[0] && rig.memory.memories[5]);
}

TEST(MemoryCommands, AMemoryThatCannotBeKeptOrReadIsADeviceSpecificError) {
  Rig refused;
  refused.memory.refusal = "the state directory refused the memory";
  refused.answer("*SAV 2");
  EXPECT_EQ(refused.drainErrors(),
            std::vector<std::string>{"-300,\"Device-specific error;the state directory refused "
                                     "the memory\""});
  // *SAV needs the generator's present settings; with no generator bound, memory 2 must stay
  // empty.
  Rig unbound;
  unbound.generator.stateFault = Instrument::Fault::NotBound;
  unbound.answer("*SAV 2");
  EXPECT_EQ(unbound.drainErrors(),
            std::vector<std::string>{"-300,\"Device-specific error;no generator bound\""});
  EXPECT_FALSE(unbound.memory.memories[2].has_value());

  FakeGenerator generator;
  // Built without a sequencer or memories, the executor must answer *SAV with an error.
  Executor without(generator, Identity{});
  without.executeLine("*SAV 1");
  EXPECT_EQ(without.executeLine("SYST:ERR?"),
            "-300,\"Device-specific error;this instrument keeps no memories\"");
}

}  // namespace
}  // namespace scpi
