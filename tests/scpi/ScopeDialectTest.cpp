// The scopes' generator dialect, run by the executor against a fake generator: a Bode sweep
// line by line with the reports it makes byte for byte, the channel carried across semicolons,
// key,value pairs in any order, and bad arguments that send nothing and stop nothing.
#include "scpi/ScopeDialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/Executor.h"
#include "tests/scpi/FakeGenerator.h"

namespace scpi {
namespace {

const Identity TestIdentity{"Quorvel", "Tivolan", "0", "9.9.9"};

struct Rig {
  FakeGenerator generator;  // generator 1 on, triangle, 2500.5 Hz; generator 2 off, square, 100 Hz
  std::vector<std::string> log;
  Executor executor{generator, TestIdentity,
                    [this](const std::string& line) { log.push_back(line); }};

  std::string answer(std::string_view line) {
    return executor.executeLine(line).value_or("<none>");
  }
  std::vector<int> drainErrors() {
    std::vector<int> codes;
    while (executor.errorCount() > 0) {
      codes.push_back(std::stoi(answer("SYST:ERR?")));
    }
    return codes;
  }
};

BothGenerators fakeStart() {
  BothGenerators settings;
  settings[1] = {true, cwTriangle, 2500.5};
  settings[2] = {false, cwSquare, 100.0};
  return settings;
}

// The sequence a scope's Bode plot sends, with what each line answers and the reports it makes:
// each change is one report of both generators, generator 2 as the generator reported it.
TEST(ScopeDialect, RunsABodeSweepLineByLine) {
  struct Step {
    const char* line;
    const char* answer;
    std::vector<GeneratorSettings> reports;  // generator 1's settings in each report sent
  };
  const GeneratorSettings two = fakeStart()[2];
  const Step steps[] = {
      {"IDN-SGLT-PRI?", "IDN-SGLT-PRI SDG0000X", {}},
      {"C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON",
       "<none>",
       {{true, cwSine, 15000}, {true, cwSine, 15000}}},
      {"C1:BSWV?", "C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0", {}},
      {"C1:BSWV FRQ,10", "<none>", {{true, cwSine, 10}}},
      {"C1:BSWV FRQ,20", "<none>", {{true, cwSine, 20}}},
      {"C1:BSWV FRQ,10.8890427", "<none>", {{true, cwSine, 10.8890427}}},
      {"C1:BSWV?", "C1:BSWV WVTP,SINE,FRQ,10.8890427HZ,AMP,2.191V,OFST,0V,PHSE,0", {}},
      {"C1:OUTP?", "C1:OUTP ON,LOAD,HZ,PLRT,NOR", {}},
      {"C1:OUTP OFF", "<none>", {{false, cwSine, 10.8890427}}},
      {"C1:OUTP?", "C1:OUTP OFF,LOAD,HZ,PLRT,NOR", {}},
  };
  Rig rig;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    const std::size_t before = rig.generator.sent.size();
    EXPECT_EQ(rig.answer(step.line), step.answer);
    ASSERT_EQ(rig.generator.sent.size() - before, step.reports.size());
    for (std::size_t i = 0; i < step.reports.size(); ++i) {
      BothGenerators expected;
      expected[1] = step.reports[i];
      expected[2] = two;
      EXPECT_EQ(rig.generator.sent[before + i], outputReport(expected)) << "report " << i + 1;
    }
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{});
  }
  // The first change, as the bytes of generator 1's block: running (0), the sine's control word
  // 0x2000, 15 000 000 mHz, and the FREQ0 words of tuning word 161061 (15 kHz * 2^28 / 25 MHz).
  ASSERT_GE(rig.generator.sent.size(), 1u);
  const TReportBuffer& first = rig.generator.sent.front();
  const std::vector<std::uint8_t> block(first.begin() + 1, first.begin() + 1 + GenBlockLength);
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0x00, 0x00, 0x20, 0xC0, 0xE1, 0xE4, 0x00, 0x25, 0x75,
                                              0x09, 0x40}));
}

// Which generator a line changes, and how: the channel of its first command holds for the
// commands after its semicolons, keys come in any order and case, and the other generator
// stays as it was reported.
TEST(ScopeDialect, CarriesTheChannelAcrossSemicolonsAndTakesKeysInAnyOrder) {
  struct Case {
    const char* name;
    const char* line;
    std::size_t reports;
    int gen;
    GeneratorSettings last;  // the changed generator's settings in the last report
    bool othersKept = true;  // the other generator in the last report is as it was reported
  };
  const Case cases[] = {
      {"the scope's start on generator 2",
       "C2:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON",
       2,
       2,
       {true, cwSine, 15000}},
      {"frequency before waveform", "C2:BSWV FRQ,440,WVTP,SQUARE", 1, 2, {false, cwSquare, 440}},
      {"every key, shuffled",
       "C1:BSWV AMP,1,FRQ,2.5KHZ,OFST,0.5V,PHSE,90,WVTP,SINE",
       1,
       1,
       {true, cwSine, 2500}},
      {"lower case", "c2:bswv wvtp,ramp,frq,1khz", 1, 2, {false, cwTriangle, 1000}},
      {"HZ suffix", "C1:BSWV FRQ,15000HZ", 1, 1, {true, cwTriangle, 15000}},
      {"MHZ is megahertz", "C2:BSWV FRQ,1.5MHZ", 1, 2, {false, cwSquare, 1.5e6}},
      {"exponent", "C1:BSWV FRQ,1.2345E3", 1, 1, {true, cwTriangle, 1234.5}},
      {"the report's top", "C1:BSWV FRQ,4294967.295", 1, 1, {true, cwTriangle, 4294967.295}},
      {"two steps on one line", "C1:BSWV FRQ,10;BSWV FRQ,20", 2, 1, {true, cwTriangle, 20}},
      {"on, and the load after it", "C2:OUTP ON,LOAD,HZ", 1, 2, {true, cwSquare, 100}},
      {"the load, then off", "C1:OUTP LOAD,75,OFF", 1, 1, {false, cwTriangle, 2500.5}},
      {"a channel of its own starts again",
       "C1:BSWV FRQ,7;C2:BSWV FRQ,8",
       2,
       2,
       {false, cwSquare, 8},
       false},
      {"SCPI after the dialect", "C1:BSWV FRQ,7;FUNC SQU", 2, 1, {true, cwSquare, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    const TReportData before = rig.generator.data;
    EXPECT_EQ(rig.answer(c.line), "<none>");
    ASSERT_EQ(rig.generator.sent.size(), c.reports);
    const TReportBuffer& last = rig.generator.sent.back();
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(last, c.gen)),
              GenBlockFor(c.last.running, c.last.ctrlWord, c.last.frequencyHz));
    if (c.othersKept) {
      const int other = 3 - c.gen;
      EXPECT_EQ(ReadGenBlock(GenBlockOfReport(last, other)),
                ReadGenBlock(GenBlockOfData(before, other)))
          << "the other generator stays as it was reported";
    }
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{});
  }
  // Generator 1's step stays in the report of generator 2's.
  Rig rig;
  rig.answer("C1:BSWV FRQ,7;C2:BSWV FRQ,8");
  EXPECT_EQ(ReadGenBlock(GenBlockOfReport(rig.generator.sent.back(), 1)),
            GenBlockFor(true, cwTriangle, 7));
}

// A bad argument: the command sends nothing, its error is queued and logged, the rest of the
// line runs, and so does the sweep's next line.
TEST(ScopeDialect, RefusesABadArgumentWithoutStoppingTheSweep) {
  struct Case {
    const char* line;
    int code;
  };
  const Case cases[] = {
      {"C1:BSWV WVTP,NOISE", -224},
      {"C1:BSWV WVTP,PULSE,FRQ,10", -224},
      {"C1:BSWV WVTP,3", -224},
      {"C1:BSWV FRQ,5000000", -222},
      {"C1:BSWV FRQ,4294967.296", -222},
      {"C1:BSWV FRQ,-1", -222},
      {"C1:BSWV FRQ,1e999", -222},
      {"C1:BSWV FRQ,10V", -131},
      {"C1:BSWV FRQ,HIGH", -104},
      {"C1:BSWV FRQ,\"10\"", -104},
      {"C1:BSWV FRQ", -109},
      {"C1:BSWV", -109},
      {"C1:BSWV DUTY,50", -224},
      {"C1:BSWV 10,FRQ", -104},
      {"C1:BSWV AMP,LOUD", -104},
      {"C1:BSWV AMP,2VRMS", -131},
      {"C1:BSWV OFST,1e999", -222},
      {"C1:BSWV PHSE,90DEG", -131},
      {"C1:OUTP", -109},
      {"C1:OUTP MAYBE", -224},
      {"C1:OUTP 1", -104},
      {"C1:OUTP LOAD", -109},
      {"C1:OUTP LOAD,LOW", -224},
      {"C1:OUTP LOAD,-1e999", -222},
      {"C1:OUTP PLRT,INVT", -224},
      {"C1:OUTP? ON", -108},
      {"C1:BSWV? FRQ", -108},
      {"IDN-SGLT-PRI? 1", -108},
      {"C3:BSWV FRQ,10", -114},
      {"C0:OUTP ON", -114},
      {"IDN-SGLT-PRI", -113},
      {"C1:BSWX FRQ,10", -113},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Rig rig;
    EXPECT_EQ(rig.answer(c.line), "<none>");
    EXPECT_TRUE(rig.generator.sent.empty());
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{c.code});
    EXPECT_EQ(rig.answer("C1:BSWV FRQ,30"), "<none>") << "the next step";
    ASSERT_EQ(rig.generator.sent.size(), 1u);
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(rig.generator.sent.back(), 1)).dwFreq, 30000u);
  }
}

TEST(ScopeDialect, GoesOnWithTheLineAfterARefusedCommandAndLogsIt) {
  Rig rig;
  EXPECT_EQ(rig.answer("C1:BSWV WVTP,NOISE;BSWV FRQ,5000000;BSWV FRQ,30;*OPC?"), "1");
  ASSERT_EQ(rig.generator.sent.size(), 1u);
  EXPECT_EQ(ReadGenBlock(GenBlockOfReport(rig.generator.sent.back(), 1)),
            GenBlockFor(true, cwTriangle, 30));
  EXPECT_EQ(rig.drainErrors(), (std::vector<int>{-224, -222}));
  ASSERT_EQ(rig.log.size(), 2u);
  EXPECT_EQ(rig.log[0],
            "C1:BSWV refused, nothing sent: -224,\"Illegal parameter value;WVTP NOISE: the "
            "generator makes SINE, SQUARE and RAMP\"");
  EXPECT_EQ(rig.log[1],
            "C1:BSWV refused, nothing sent: -222,\"Data out of range;0 to 4294967.295 Hz\"");
}

TEST(ScopeDialect, LogsEachFixedSettingOnceAndAnswersItAsTheGeneratorHasIt) {
  Rig rig;
  const char* start = "C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON";
  rig.answer(start);
  rig.answer(start);
  rig.answer("C2:BSWV AMP,0.5,PHSE,180;C2:OUTP PLRT,NOR,LOAD,HZ");
  const std::vector<std::string> expected = {
      std::string(scope::fixedSettingNote(scope::FixedSetting::Load)),
      std::string(scope::fixedSettingNote(scope::FixedSetting::Phase)),
      std::string(scope::fixedSettingNote(scope::FixedSetting::Amplitude)),
      std::string(scope::fixedSettingNote(scope::FixedSetting::Offset)),
      std::string(scope::fixedSettingNote(scope::FixedSetting::Polarity)),
  };
  EXPECT_EQ(rig.log, expected);
  EXPECT_EQ(rig.answer("C2:BSWV?;C2:OUTP?"),
            "C2:BSWV WVTP,SQUARE,FRQ,100HZ,AMP,2.191V,OFST,0V,PHSE,0,DUTY,50;"
            "C2:OUTP OFF,LOAD,HZ,PLRT,NOR");
  EXPECT_EQ(rig.generator.sent.size(), 4u) << "AMP, PHSE, PLRT and LOAD alone send nothing";
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{});
}

TEST(ScopeDialect, AnswersTheFrequencyAsWrittenWhileTheGeneratorRunsIt) {
  struct Case {
    const char* name;
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"nothing written: as reported", "C1:BSWV?",
       "C1:BSWV WVTP,RAMP,FRQ,2500.5HZ,AMP,2.191V,OFST,0V,PHSE,0,SYM,50"},
      {"kilohertz, answered in hertz", "C1:BSWV FRQ,1.5KHZ;BSWV?",
       "C1:BSWV WVTP,RAMP,FRQ,1500HZ,AMP,2.191V,OFST,0V,PHSE,0,SYM,50"},
      {"finer than the report's millihertz", "C2:BSWV FRQ,0.0004;BSWV?",
       "C2:BSWV WVTP,SQUARE,FRQ,0.0004HZ,AMP,2.191V,OFST,0V,PHSE,0,DUTY,50"},
      {"set since by SCPI: as reported", "C1:BSWV FRQ,440;:SOUR1:FREQ 441.5;:C1:BSWV?",
       "C1:BSWV WVTP,RAMP,FRQ,441.5HZ,AMP,2.191V,OFST,0V,PHSE,0,SYM,50"},
      {"a refused step leaves the last one", "C1:BSWV FRQ,20;BSWV FRQ,-5;BSWV?",
       "C1:BSWV WVTP,RAMP,FRQ,20HZ,AMP,2.191V,OFST,0V,PHSE,0,SYM,50"},
      {"generator 2's own", "C1:BSWV FRQ,20;C2:BSWV?",
       "C2:BSWV WVTP,SQUARE,FRQ,100HZ,AMP,2.191V,OFST,0V,PHSE,0,DUTY,50"},
  };
  for (const Case& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.answer(c.line), c.answer) << c.name;
  }
}

TEST(ScopeDialect, NamesAWaveformItDidNotSetArbitrary) {
  Rig rig;
  BothGenerators settings = fakeStart();
  settings[1].ctrlWord = 0x2100;  // a control word the panel never sends
  rig.generator.setSettings(settings);
  EXPECT_EQ(rig.answer("C1:BSWV?"), "C1:BSWV WVTP,ARB,FRQ,2500.5HZ,AMP,2.191V,OFST,0V,PHSE,0");
}

TEST(ScopeDialect, QueriesOfAnAbsentGeneratorAnswerNothingAndSayWhy) {
  Rig rig;
  rig.generator.stateFault = Instrument::Fault::NotBound;
  EXPECT_EQ(rig.answer("IDN-SGLT-PRI?;C1:BSWV?;C2:OUTP?"), "IDN-SGLT-PRI SDG0000X");
  EXPECT_EQ(rig.drainErrors(), (std::vector<int>{-300, -300}));
  EXPECT_EQ(rig.log.size(), 2u);
}

}  // namespace
}  // namespace scpi
