// Lines as clients send them, run against a fake generator: what comes back, what reaches the
// generator, and which error goes to the queue.
#include "scpi/Executor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "scpi/NumericValue.h"
#include "tests/scpi/FakeGenerator.h"

namespace scpi {
namespace {

const Identity TestIdentity{"Quorvel", "Tivolan", "0", "9.9.9"};

struct Rig {
  FakeGenerator generator;
  Executor executor{generator, TestIdentity};

  std::string answer(std::string_view line) {
    return executor.executeLine(line).value_or("<none>");
  }
  // Every queued error's code, oldest first; the queue is empty afterwards.
  std::vector<int> drainErrors() {
    std::vector<int> codes;
    while (executor.errorCount() > 0) {
      const std::string error = answer("SYST:ERR?");
      codes.push_back(std::stoi(error));
    }
    return codes;
  }
};

TEST(Executor, AnswersQueriesInEveryForm) {
  struct Case {
    const char* name;
    std::string_view line;
    std::string_view response;
  };
  // The fake starts with generator 1 on, triangle, 2500.5 Hz and generator 2 off, square, 100 Hz.
  const Case cases[] = {
      {"identity", "*IDN?", "Quorvel,Tivolan,0,9.9.9"},
      {"short form", "FREQ?", "2500.500"},
      {"long form, lower case", "source1:frequency:cw?", "2500.500"},
      {"FIXed, mixed case", "Sour2:Freq:Fix?", "100.000"},
      {"second generator", "SOUR2:FREQ?", "100.000"},
      {"minimum", "FREQ? MIN", "0.000"},
      {"maximum, long form", "SOUR2:FREQ? maximum", "4294967.295"},
      {"default", "FREQ? DEF", "1000.000"},
      {"synthesized", "FREQ:SYNT?", "2500.414848"},
      {"synthesized, long form", "SOURCE2:FREQUENCY:SYNTHESIZED?", "99.930912"},
      {"function", "FUNC?", "TRI"},
      {"function, SHAPe node", "SOUR2:FUNC:SHAP?", "SQU"},
      {"output", "OUTP?", "1"},
      {"output 2 state", "OUTP2:STAT?", "0"},
      {"compound queries", "FREQ?;SOUR2:FREQ?;*OPC?", "2500.500;100.000;1"},
      {"relative path", "SOUR2:FREQ?;FUNC?", "100.000;SQU"},
      {"path, then the root", "SOUR2:FREQ?;OUTP?", "100.000;1"},
      {"path, then the path above it", "SOUR2:FREQ:CW?;FUNC?", "100.000;SQU"},
      {"path, then the path two above it", "SOUR2:FUNC:SHAP?;FREQ:SYNT?", "SQU;99.930912"},
      {"leading colon", ":SOUR2:OUTP?", "<none>"},  // OUTPut is not under SOURce
      {"version", "SYST:VERS?", "1999.0"},
      {"no error", "SYSTEM:ERROR:NEXT?", "0,\"No error\""},
      {"error count", "SYST:ERR:COUN?", "0"},
      {"self-test", "*TST?", "0"},
      {"operation complete", "*OPC?", "1"},
      {"status byte", "*STB?", "0"},
      {"a command answers nothing", "FREQ 440", "<none>"},
      {"an empty line", "   ", "<none>"},
  };
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.answer(c.line), c.response) << c.name;
  }
}

// A frequency answers as printf's "%.3f" (and the synthesized one as "%.6f") writes the reading:
// the last digit rounded as printf rounds it, also where the binary value lies near a half.
TEST(Executor, AnswersFrequenciesAsPrintfWritesTheReading) {
  const auto printed = [](double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::string(text);
  };
  const double frequenciesHz[] = {0.0,        0.001,       0.093,     0.5,
                                  1.0005,     2.0005,      440.0,     1234.5675,
                                  99999.9995, 1000000.125, 4294967.0, 4294967.295};
  for (const double hz : frequenciesHz) {
    Rig rig;
    BothGenerators settings;
    settings[1] = {true, cwSine, hz};
    settings[2] = {false, cwSquare, hz / 3};
    rig.generator.setSettings(settings);
    for (const int gen : {1, 2}) {
      const GeneratorReading reading = readGenerator(rig.generator.data, gen);
      const std::string source = "SOUR" + std::to_string(gen);
      EXPECT_EQ(rig.answer(source + ":FREQ?"), printed(reading.frequencyHz, 3))
          << hz << " Hz, generator " << gen;
      EXPECT_EQ(rig.answer(source + ":FREQ:SYNT?"), printed(reading.synthesizedHz, 6))
          << hz << " Hz, generator " << gen;
    }
  }
}

TEST(Executor, IdentifiesTheBoundGeneratorBySerialNumberAsOneSafeField) {
  struct Case {
    const char* name;
    std::string serial;
    std::optional<Instrument::Fault> fault;
    std::string_view response;
  };
  const Case cases[] = {
      {"the device's serial number", "TV-0042", std::nullopt, "Quorvel,Tivolan,TV-0042,9.9.9"},
      {"none: 0", "", std::nullopt, "Quorvel,Tivolan,0,9.9.9"},
      {"no generator bound: 0", "TV-0042", Instrument::Fault::NotBound, "Quorvel,Tivolan,0,9.9.9"},
      {"separators would split the answer", "A,B;C", std::nullopt, "Quorvel,Tivolan,A_B_C,9.9.9"},
      {"line ends and controls", "A\nB\rC\t", std::nullopt, "Quorvel,Tivolan,A_B_C_,9.9.9"},
      {"one mark per character outside ASCII", "Nº 7\xC3\xA9", std::nullopt,
       "Quorvel,Tivolan,N_ 7_,9.9.9"},
      {"spaces around go, inner stay", "  SN 12  ", std::nullopt, "Quorvel,Tivolan,SN 12,9.9.9"},
      {"only spaces: 0", "   ", std::nullopt, "Quorvel,Tivolan,0,9.9.9"},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.generator.serial = c.serial;
    rig.generator.stateFault = c.fault;
    EXPECT_EQ(rig.answer("*IDN?"), c.response) << c.name;
    EXPECT_TRUE(rig.drainErrors().empty()) << c.name;
  }
}

TEST(Executor, ChangesOneGeneratorAndKeepsTheOther) {
  struct Case {
    const char* name;
    std::string_view line;
    int gen;
    GenBlockFields expected;
  };
  const auto block = [](bool on, std::uint16_t word, double hz) {
    return GenBlockFor(on, word, hz);
  };
  const Case cases[] = {
      {"plain hertz", "FREQ 440", 1, block(true, cwTriangle, 440)},
      {"HZ suffix", "SOUR1:FREQ:CW 440 Hz", 1, block(true, cwTriangle, 440)},
      {"KHZ suffix", "sour2:freq 2.5khz", 2, block(false, cwSquare, 2500)},
      {"MHZ means megahertz", "SOUR2:FREQ 1.5MHZ", 2, block(false, cwSquare, 1.5e6)},
      {"exponent", "FREQ:FIX 1.2345e3", 1, block(true, cwTriangle, 1234.5)},
      {"millihertz kept", "FREQ 0.001", 1, block(true, cwTriangle, 0.001)},
      {"MIN", "FREQ MIN", 1, block(true, cwTriangle, 0)},
      {"MAX", "SOUR2:FREQ MAXIMUM", 2, block(false, cwSquare, 4294967.295)},
      {"DEF", "FREQ DEF", 1, block(true, cwTriangle, 1000)},
      {"sine", "FUNC SIN", 1, block(true, cwSine, 2500.5)},
      {"square, long form", "SOUR2:FUNC:SHAP square", 2, block(false, cwSquare, 100)},
      {"triangle", "SOUR2:FUNCTION TRIANGLE", 2, block(false, cwTriangle, 100)},
      {"output off", "OUTP OFF", 1, block(false, cwTriangle, 2500.5)},
      {"output on", "OUTP2 ON", 2, block(true, cwSquare, 100)},
      {"output 0", "OUTP1:STAT 0", 1, block(false, cwTriangle, 2500.5)},
      {"output 1", "OUTPUT2:STATE 1", 2, block(true, cwSquare, 100)},
      {"compound on one path", "SOUR2:FREQ 50;FUNC SIN", 2, block(false, cwSine, 50)},
      {"compound on the path above", "SOUR2:FREQ:CW 50;FUNC SIN", 2, block(false, cwSine, 50)},
  };
  for (const auto& c : cases) {
    Rig rig;
    const TReportData before = rig.generator.data;
    EXPECT_EQ(rig.answer(c.line), "<none>") << c.name;
    ASSERT_FALSE(rig.generator.sent.empty()) << c.name;
    const TReportBuffer& report = rig.generator.sent.back();
    EXPECT_EQ(report[0], 0) << c.name << ": the generator's reports carry no report ID";
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(report, c.gen)), c.expected) << c.name;
    const int other = 3 - c.gen;
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(report, other)),
              ReadGenBlock(GenBlockOfData(before, other)))
        << c.name << ": the other generator stays as it was reported";
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{}) << c.name;
  }
}

TEST(Executor, QueuesTheErrorOfEachBadLineAndSendsNothing) {
  struct Case {
    const char* name;
    std::string_view line;
    int code;
  };
  const Case cases[] = {
      {"a byte outside ASCII", "FREQ \xff", -100},
      {"syntax: two colons", "SOUR1::FREQ 1", -102},
      {"syntax: stray character", "FREQ 440 $", -102},
      {"syntax: empty unit", "*WAI;;FREQ 2", -102},
      {"data type: string frequency", "FREQ \"440\"", -104},
      {"data type: number as waveform", "FUNC 3", -104},
      {"data type: string boolean", "OUTP \"ON\"", -104},
      {"data type: FREQ? with a number", "FREQ? 5", -104},
      {"parameter not allowed: query", "*IDN? 1", -108},
      {"parameter not allowed: two frequencies", "FREQ 1,2", -108},
      {"parameter not allowed: *RST", "*RST 1", -108},
      {"parameter not allowed: SYNT?", "FREQ:SYNT? MAX", -108},
      {"missing parameter: FREQ", "FREQ", -109},
      {"missing parameter: OUTP", "OUTP2", -109},
      {"missing parameter: *ESE", "*ESE", -109},
      {"undefined header", "FOO 1", -113},
      {"undefined header under a known node", "SOUR:VOLT 1", -113},
      {"undefined common command", "*XYZ", -113},
      {"a query-only header set", "FREQ:SYNT 5", -113},
      {"a command-only header queried", "*RST?", -113},
      {"*IDN without its question mark", "*IDN", -113},
      {"a short form cut further", "FRE 1", -113},
      {"suffix out of range: SOUR3", "SOUR3:FREQ 1", -114},
      {"suffix out of range: OUTP0", "OUTP0 ON", -114},
      {"suffix where none is taken", "FREQ2 1", -114},
      {"suffix on a common command", "*IDN2?", -113},
      {"invalid suffix", "FREQ 440 V", -131},
      {"negative frequency", "FREQ -1", -222},
      {"frequency past the report", "FREQ 4294967.296", -222},
      {"5 MHz", "FREQ 5 MHZ", -222},
      {"infinite", "FREQ 1e999", -222},
      {"*ESE past a byte", "*ESE 256", -222},
      {"illegal waveform", "FUNC COSINE", -224},
      {"illegal boolean", "OUTP MAYBE", -224},
      {"illegal frequency word", "FREQ LOUD", -224},
      {"FREQ? with another word", "FREQ? LOW", -224},
  };
  for (const auto& c : cases) {
    Rig rig;
    EXPECT_EQ(rig.answer(c.line), "<none>") << c.name;
    EXPECT_EQ(rig.drainErrors(), std::vector<int>{c.code}) << c.name;
    EXPECT_TRUE(rig.generator.sent.empty()) << c.name;
  }
}

// Every numeric parameter of the tree, with a number no double holds: it reads as an infinity,
// which is in no parameter's range. Each gives -222 and changes nothing: no report, and the
// generator and the registers read as before.
TEST(Executor, ANumberBeyondADoubleIsOutOfRangeForEveryNumericParameter) {
  struct Parameter {
    const char* command;  // the value follows a space
    const char* suffix;
    const char* readBack;  // a query whose answer must not change
  };
  const Parameter parameters[] = {
      {"FREQ", "", "FREQ?"},
      {"SOUR2:FREQ:CW", " KHZ", "SOUR2:FREQ?"},
      {"SOUR1:FREQ:FIX", " MHZ", "FREQ?"},
      {"OUTP1", "", "OUTP1?"},
      {"OUTP2:STAT", "", "OUTP2?"},
      {"OUTP", "", "OUTP?"},
      {"*ESE", "", "*ESE?"},
      {"SWE:STAR", " KHZ", "SWE:STAR?"},
      {"SOUR2:SWE:STOP", "", "SOUR2:SWE:STOP?"},
      {"SWE:POIN", "", "SWE:POIN?"},
      {"SWE:COUN", "", "SWE:COUN?"},
      {"SWE:DWEL", " MS", "SWE:DWEL?"},
      {"LIST:FREQ 100,", "", "LIST:FREQ?"},
      {"SOUR2:LIST:DWEL 0.5,", " S", "SOUR2:LIST:DWEL?"},
  };
  const char* const values[] = {
      "1e999", "-1e999", "+1E400", "-1e309", "1e+999", "9e99999999999999999999", "-.5e0999"};
  for (const auto& parameter : parameters) {
    for (const char* value : values) {
      const std::string line = std::string(parameter.command) + " " + value + parameter.suffix;
      SCOPED_TRACE(line);
      Rig rig;  // generator 1 on, generator 2 off
      const std::string before = rig.answer(parameter.readBack);
      EXPECT_EQ(rig.answer(line), "<none>");
      EXPECT_EQ(rig.drainErrors(), std::vector<int>{-222});
      EXPECT_TRUE(rig.generator.sent.empty());
      EXPECT_EQ(rig.answer(parameter.readBack), before);
    }
  }
}

// NaN and the infinities as a parameter's number, however a client came to send them: out of
// range, before anything could round them.
TEST(Executor, NoNumericParameterTakesNanOrAnInfinity) {
  const double numbers[] = {
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (const double number : numbers) {
    Parameter parameter;
    parameter.number = number;
    const auto value = finiteNumber(parameter, "0 to 1");
    ASSERT_FALSE(value.ok()) << number;
    EXPECT_EQ(value.problem().code, ErrorCode::DataOutOfRange) << number;
    EXPECT_EQ(value.problem().detail, "0 to 1") << number;
  }
  Parameter finite;
  finite.number = -1e308;
  const auto value = finiteNumber(finite, "any");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, -1e308);
}

TEST(Executor, GivesADeviceSpecificErrorForEachFault) {
  using Fault = Instrument::Fault;
  struct Case {
    const char* name;
    std::optional<Fault> stateFault;
    std::optional<Fault> sendFault;
    std::string_view line;
    std::string_view error;
  };
  const Case cases[] = {
      {"query, none bound",
       Fault::NotBound,
       {},
       "FREQ?",
       "-300,\"Device-specific error;no generator bound\""},
      {"change, unplugged",
       Fault::Unplugged,
       {},
       "FREQ 1",
       "-300,\"Device-specific error;the generator was unplugged\""},
      {"change, no report",
       Fault::NoReport,
       {},
       "OUTP ON",
       "-300,\"Device-specific error;no report from the generator\""},
      {"write fails",
       {},
       Fault::WriteFailed,
       "FUNC SIN",
       "-300,\"Device-specific error;the report could not be written\""},
      {"*RST, none bound",
       {},
       Fault::NotBound,
       "*RST",
       "-300,\"Device-specific error;no generator bound\""},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.generator.stateFault = c.stateFault;
    rig.generator.sendFault = c.sendFault;
    EXPECT_EQ(rig.answer(c.line), "<none>") << c.name;
    EXPECT_EQ(rig.answer("SYST:ERR?"), c.error) << c.name;
    EXPECT_EQ(rig.answer("SYST:ERR?"), "0,\"No error\"") << c.name;
  }
}

TEST(Executor, AnErrorEndsItsLineButNotTheQueriesBeforeIt) {
  Rig rig;
  EXPECT_EQ(rig.answer("FREQ?;FOO;SOUR2:FREQ 7"), "2500.500");
  EXPECT_TRUE(rig.generator.sent.empty());
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{-113});
}

TEST(Executor, ResetSendsThePanelsStartUpSettingsInOneReport) {
  Rig rig;
  EXPECT_EQ(rig.answer("*RST"), "<none>");
  ASSERT_EQ(rig.generator.sent.size(), 1u);
  BothGenerators startup;
  startup[1] = panelStartupSettings(1);
  startup[2] = panelStartupSettings(2);
  EXPECT_EQ(rig.generator.sent.front(), outputReport(startup));
}

TEST(Executor, KeepsTheStatusRegistersAsIeee4882Has) {
  Rig rig;
  EXPECT_EQ(rig.answer("*ESE 60;*ESE?"), "60");
  rig.answer("FOO");      // command error: ESR bit 5
  rig.answer("FREQ -1");  // execution error: bit 4
  rig.answer("*OPC");     // operation complete: bit 0
  EXPECT_EQ(rig.answer("*STB?"), std::to_string(StbErrorAvailable | StbEventStatusSummary));
  EXPECT_EQ(rig.answer("*ESR?"),
            std::to_string(EsrCommandError | EsrExecutionError | EsrOperationComplete));
  EXPECT_EQ(rig.answer("*ESR?"), "0") << "reading the register clears it";
  EXPECT_EQ(rig.answer("SYST:ERR:COUN?"), "2");
  rig.answer("*CLS");
  EXPECT_EQ(rig.answer("SYST:ERR:COUN?;*STB?"), "0;0");
  EXPECT_EQ(rig.answer("*ESE?"), "60") << "*CLS leaves the enable register";
  rig.answer("*WAI");
  EXPECT_EQ(rig.drainErrors(), std::vector<int>{});
}

TEST(Executor, AFullQueueEndsInQueueOverflow) {
  Rig rig;
  for (std::size_t i = 0; i < ErrorQueue::Depth + 5; ++i) {
    rig.answer("FOO");
  }
  rig.executor.lineDropped();
  std::vector<int> expected(ErrorQueue::Depth - 1, -113);
  expected.push_back(-350);
  EXPECT_EQ(rig.drainErrors(), expected);
}

TEST(Executor, ADroppedLineIsTooMuchData) {
  Rig rig;
  rig.executor.lineDropped();
  EXPECT_EQ(rig.answer("SYST:ERR?"),
            "-223,\"Too much data;line longer than the input bound, dropped\"");
}

}  // namespace
}  // namespace scpi
