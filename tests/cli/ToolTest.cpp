// The commands over simulated generators: what set sends, when it refuses, what get and list
// print, and a sweep's reports, all without hardware.
#include "cli/Tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "cli/GeneratorSession.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/DdsWords.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"
#include "tests/cli/JsonReader.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using hid::SimulatedBackend;
using Report = std::vector<std::uint8_t>;

// A node the user may not open, as hidraw refuses it without the udev rule.
const hid::OpenFailure Refused{true, EACCES, "Permission denied"};

// A generator's report, built block by block from its settings.
Report generatorReport(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return Report(report.begin(), report.end());
}

// A clock for sweeps that jumps from deadline to deadline, serving the loop once at each.
class JumpingClock final : public SweepClock {
 public:
  explicit JumpingClock(MainLoop& loop) : loop_(loop) {}
  Clock::time_point now() override { return now_; }
  bool sleepUntil(Clock::time_point deadline) override {
    loop_.runPending();
    now_ = deadline;
    return true;
  }

 private:
  MainLoop& loop_;
  Clock::time_point now_{};
};

class ToolTest : public ::testing::Test {
 protected:
  ToolTest() : context_(out_, err_, {}, {}) {
    context_.makeBackend = [this] { return sim_.sharedHandle(); };
    context_.makeChanges = [this] { return sim_.makeChangeSource(); };
  }

  int run(const std::string& line) {
    out_.str("");
    err_.str("");
    words_.clear();
    std::istringstream in(line);
    for (std::string word; in >> word;) {
      words_.push_back(word);
    }
    return runTool({words_.begin(), words_.end()}, context_);
  }

  std::vector<Report> writes(SimulatedBackend::DeviceId id) { return sim_.writesTo(id); }

  SimulatedBackend sim_;
  std::ostringstream out_;
  std::ostringstream err_;
  ToolContext context_;
  std::vector<std::string> words_;
};

// Generator 1 off at 250 Hz triangle, generator 2 on at 1000 Hz sine.
const GenBlockFields Reported1 = GenBlockFor(false, cwTriangle, 250.0);
const GenBlockFields Reported2 = GenBlockFor(true, cwSine, 1000.0);

struct SetCase {
  std::string name;
  std::string args;
  GenBlockFields gen1;
  GenBlockFields gen2;
};

const std::vector<SetCase> SetCases = {
    {"FrequencyAndWaveOfTwo", "--gen 2 --freq 440 --wave square", Reported1,
     GenBlockFor(true, cwSquare, 440.0)},
    {"OnlyTheFrequency", "--gen 1 --freq 1.5k", GenBlockFor(false, cwTriangle, 1500.0), Reported2},
    {"OnlyOn", "--gen 1 --on", GenBlockFor(true, cwTriangle, 250.0), Reported2},
    {"OnlyOff", "--gen 2 --off", Reported1, GenBlockFor(false, cwSine, 1000.0)},
    {"OnlyTheWave", "--gen 2 --wave triangle", Reported1, GenBlockFor(true, cwTriangle, 1000.0)},
    {"EverythingOfOne", "--gen 1 --on --wave sine --freq 0.1", GenBlockFor(true, cwSine, 0.1),
     Reported2},
};

class SetMerging : public ToolTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetMerging, ChangesOnlyWhatIsGivenAndKeepsTheRestAsReported) {
  const SetCase& c = GetParam();
  const auto id = sim_.plug(generatorProfile());
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  EXPECT_EQ(run("set " + c.args), ExitOk) << err_.str();
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(out_.str(), "");
  ASSERT_EQ(writes(id).size(), 1u);
  EXPECT_EQ(writes(id).front(), generatorReport(c.gen1, c.gen2));
  // Its check-out's open is the only one: the tool's start is short.
  EXPECT_EQ(sim_.openAttempts(id), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tool, SetMerging, ::testing::ValuesIn(SetCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(ToolTest, SetRefusesWithoutAReportAndSendsNothing) {
  const auto id = sim_.plug(generatorProfile());
  EXPECT_EQ(run("set --gen 2 --freq 440 --timeout 100"), ExitFailure);
  EXPECT_TRUE(writes(id).empty());
  EXPECT_NE(err_.str().find("tivolanctl: no report from the generator within 100 ms"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("--other-defaults"), std::string::npos) << err_.str();
}

TEST_F(ToolTest, SetWithOtherDefaultsGivesTheRestThePanelsStartUpSettings) {
  const auto id = sim_.plug(generatorProfile());
  EXPECT_EQ(run("set --gen 2 --freq 440 --wave square --timeout 100 --other-defaults"), ExitOk);
  ASSERT_EQ(writes(id).size(), 1u);
  EXPECT_EQ(writes(id).front(),
            generatorReport(GenBlockFor(true, cwSine, 1000.0), GenBlockFor(true, cwSquare, 440.0)));
}

TEST_F(ToolTest, SetTakesTheFirstGeneratorThatOpens) {
  auto locked = generatorProfile(u"QUORVEL locked");
  locked.openFailure = Refused;
  const auto lockedId = sim_.plug(locked);
  const auto otherId = sim_.plug([] {
    SimulatedBackend::DeviceProfile p;
    p.vendorId = GenVendorId;
    p.productId = GenProductId;
    p.productString = u"not ours";
    return p;
  }());
  const auto id = sim_.plug(generatorProfile(u"gen quorvel 2"));
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  EXPECT_EQ(run("set --gen 1 --on"), ExitOk) << err_.str();
  EXPECT_TRUE(writes(lockedId).empty());
  EXPECT_EQ(sim_.openAttempts(lockedId), 1u);
  EXPECT_TRUE(writes(otherId).empty());
  EXPECT_EQ(writes(id).size(), 1u);
}

TEST_F(ToolTest, NoGeneratorAndNoAccessAreRuntimeFailures) {
  EXPECT_EQ(run("get"), ExitFailure);
  EXPECT_EQ(err_.str(), "tivolanctl: no generator found\n");
  auto locked = generatorProfile();
  locked.openFailure = Refused;
  const auto id = sim_.plug(locked);
  EXPECT_EQ(run("set --gen 1 --on"), ExitFailure);
  EXPECT_TRUE(err_.str().starts_with("tivolanctl: cannot open " + sim_.instanceIdOf(id)))
      << err_.str();
}

// The panel's write rule: a device that declares no output report gets no bytes. The tool says
// so rather than calling the set done.
TEST_F(ToolTest, SetOnADeviceThatDeclaresNoOutputReportSendsNothingAndFails) {
  auto mute = generatorProfile();
  mute.caps = {65, 0};
  const auto id = sim_.plug(mute);
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  EXPECT_EQ(run("set --gen 1 --on"), ExitFailure);
  ASSERT_EQ(writes(id).size(), 1u);
  EXPECT_TRUE(writes(id).front().empty());
  EXPECT_EQ(err_.str(), "tivolanctl: " + sim_.instanceIdOf(id) +
                            " declares no output report: nothing was sent\n");
}

TEST_F(ToolTest, DeviceChoosesTheNodeWhateverItsName) {
  const auto first = sim_.plug(generatorProfile());
  const auto chosen = sim_.plug(generatorProfile(u"unnamed"));
  sim_.pushReport(chosen, generatorReport(Reported1, Reported2));
  EXPECT_EQ(run("set --gen 1 --on --device " + sim_.instanceIdOf(chosen)), ExitOk) << err_.str();
  EXPECT_TRUE(writes(first).empty());
  EXPECT_EQ(writes(chosen).size(), 1u);
}

TEST_F(ToolTest, GetJsonReadsBackWithUnitsAndTheSynthesizedFrequency) {
  const auto id = sim_.plug(generatorProfile());
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  ASSERT_EQ(run("get --json"), ExitOk) << err_.str();
  ASSERT_TRUE(out_.str().ends_with("}\n")) << out_.str();
  const auto doc = JsonReader::read(out_.str());
  ASSERT_TRUE(doc) << out_.str();
  EXPECT_EQ((*doc)["device"].string(), sim_.instanceIdOf(id));
  const JsonArray& gens = (*doc)["generators"].array();
  ASSERT_EQ(gens.size(), 2u);
  EXPECT_EQ(gens[0]["generator"].number(), 1);
  EXPECT_FALSE(gens[0]["on"].boolean());
  EXPECT_EQ(gens[0]["enable_byte"].number(), 255);
  EXPECT_EQ(gens[0]["waveform"].string(), "triangle");
  EXPECT_EQ(gens[0]["frequency_hz"].number(), 250.0);
  EXPECT_EQ(gens[1]["generator"].number(), 2);
  EXPECT_TRUE(gens[1]["on"].boolean());
  EXPECT_EQ(gens[1]["waveform"].string(), "sine");
  EXPECT_EQ(gens[1]["control_word"].number(), 0x2000);
  EXPECT_EQ(gens[1]["frequency_hz"].number(), 1000.0);
  EXPECT_EQ(gens[1]["frequency_millihertz"].number(), 1000000);
  EXPECT_EQ(gens[1]["tuning_word"].number(), 10737);
  EXPECT_EQ(gens[1]["synthesized_hz"].number(), 10737.0 * 25e6 / 268435456.0);
}

TEST_F(ToolTest, GetTextShowsTheTuningWordAndWhatItSynthesizes) {
  const auto id = sim_.plug(generatorProfile());
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  ASSERT_EQ(run("get"), ExitOk) << err_.str();
  EXPECT_EQ(out_.str(),
            "generator 1: off, triangle, 250.000 Hz (tuning word 2684, synthesized 249.967 Hz)\n"
            "generator 2: on, sine, 1000.000 Hz (tuning word 10737, synthesized 999.961 Hz)\n");
}

// A generator that sends nothing by itself but answers GET_REPORT is read at once; one that
// refuses the request is still read, from the report it sends.
TEST_F(ToolTest, GetAsksTheGeneratorAndWaitsOnlyWhenItRefuses) {
  struct Case {
    const char* name;
    bool answersRequest;
    bool sendsReport;
    int exitStatus;
  };
  const Case cases[] = {
      {"answers GET_REPORT, never sends", true, false, ExitOk},
      {"refuses GET_REPORT, sends a report", false, true, ExitOk},
      {"refuses GET_REPORT, never sends", false, false, ExitFailure},
  };
  for (const auto& c : cases) {
    const auto id = sim_.plug(generatorProfile());
    if (c.answersRequest) {
      sim_.setInputReportOnRequest(id, generatorReport(Reported1, Reported2));
    }
    if (c.sendsReport) {
      sim_.pushReport(id, generatorReport(Reported1, Reported2));
    }
    const std::string device = " --device " + sim_.instanceIdOf(id);
    EXPECT_EQ(run("get --timeout 300" + device), c.exitStatus) << c.name << ": " << err_.str();
    if (c.exitStatus == ExitOk) {
      EXPECT_EQ(out_.str().substr(0, 33), "generator 1: off, triangle, 250.0") << c.name;
    }
    EXPECT_EQ(sim_.inputReportRequests(id), 1u) << c.name;
    sim_.unplug(id);
  }
}

TEST_F(ToolTest, SetTakesTheOtherGeneratorFromTheAnswerToGetReport) {
  const auto id = sim_.plug(generatorProfile());
  sim_.setInputReportOnRequest(id, generatorReport(Reported1, Reported2));
  ASSERT_EQ(run("set --gen 1 --freq 440 --timeout 300"), ExitOk) << err_.str();
  ASSERT_EQ(writes(id).size(), 1u);
  EXPECT_EQ(writes(id).front(), generatorReport(GenBlockFor(false, cwTriangle, 440.0), Reported2));
}

TEST_F(ToolTest, GetNamesAControlWordThatIsNoWaveform) {
  const auto id = sim_.plug(generatorProfile());
  GenBlockFields odd = Reported2;
  odd.ctrlWord = 0x1234;
  sim_.pushReport(id, generatorReport(Reported1, odd));
  ASSERT_EQ(run("get --json"), ExitOk) << err_.str();
  const auto doc = JsonReader::read(out_.str());
  ASSERT_TRUE(doc) << out_.str();
  EXPECT_TRUE((*doc)["generators"][1]["waveform"].isNull());
  EXPECT_EQ((*doc)["generators"][1]["control_word"].number(), 0x1234);
}

TEST_F(ToolTest, ListJsonSaysWhichDevicesMatchAndOpen) {
  auto first = generatorProfile(u"Quorvel \"DDS\"\n");
  first.serialNumberString = u"TV-0042";
  sim_.plug(first);
  auto locked = generatorProfile();
  locked.openFailure = Refused;
  sim_.plug(locked);
  sim_.plug(generatorProfile(u"Tivolan"));
  SimulatedBackend::DeviceProfile mouse;
  mouse.vendorId = 0x046D;
  mouse.productId = 0xC077;
  mouse.productString = u"Quorvel mouse";
  sim_.plug(mouse);
  ASSERT_EQ(run("list --json"), ExitOk) << err_.str();
  const auto doc = JsonReader::read(out_.str());
  ASSERT_TRUE(doc) << out_.str();
  const JsonArray& devices = (*doc)["devices"].array();
  ASSERT_EQ(devices.size(), 3u) << "only devices with the generator's IDs";
  EXPECT_EQ(devices[0]["product"].string(), "Quorvel \"DDS\"\n");
  EXPECT_EQ(devices[0]["vendor_id"].number(), 0x1234);
  EXPECT_EQ(devices[0]["product_id"].number(), 3);
  EXPECT_EQ(devices[0]["serial_number"].string(), "TV-0042");
  EXPECT_TRUE(devices[1]["serial_number"].isNull()) << "a device without one";
  EXPECT_TRUE(devices[0]["matches_product_word"].boolean());
  EXPECT_TRUE(devices[0]["openable"].boolean());
  EXPECT_TRUE(devices[0]["message"].isNull());
  EXPECT_TRUE(devices[1]["matches_product_word"].boolean());
  EXPECT_FALSE(devices[1]["openable"].boolean());
  EXPECT_EQ(devices[1]["error_code"].number(), EACCES);
  EXPECT_EQ(devices[1]["message"].string(),
            "Générateur trouvé sur " + devices[1]["node"].string() +
                ", accès refusé : installez la règle udev (voir README)")
      << "the panel's own words";
  EXPECT_FALSE(devices[2]["matches_product_word"].boolean());
  EXPECT_TRUE(devices[2]["openable"].boolean());
}

TEST_F(ToolTest, ListNamesTheSerialNumberOfAGeneratorThatHasOne) {
  auto withSerial = generatorProfile(u"Quorvel DDS");
  withSerial.serialNumberString = u"TV \"42\"";
  const auto first = sim_.plug(withSerial);
  const auto second = sim_.plug(generatorProfile(u"Quorvel DDS"));
  ASSERT_EQ(run("list"), ExitOk) << err_.str();
  EXPECT_EQ(out_.str(),
            sim_.instanceIdOf(first) +
                "  \"Quorvel DDS\"  serial \"TV \\\"42\\\"\"  generator  can be opened\n" +
                sim_.instanceIdOf(second) + "  \"Quorvel DDS\"  generator  can be opened\n");
}

TEST_F(ToolTest, ListWithoutGeneratorIdsFails) {
  EXPECT_EQ(run("list --json"), ExitFailure);
  const auto doc = JsonReader::read(out_.str());
  ASSERT_TRUE(doc) << out_.str();
  EXPECT_TRUE((*doc)["devices"].array().empty());
}

TEST_F(ToolTest, SweepSendsEveryStepWithTheOtherGeneratorKeptAndRestores) {
  context_.makeSweepClock = [](MainLoop& loop, GeneratorSession&) {
    return std::make_unique<JumpingClock>(loop);
  };
  const auto id = sim_.plug(generatorProfile());
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  ASSERT_EQ(run("sweep --gen 2 --from 100 --to 1000 --steps 10 --dwell 10 --restore --json"),
            ExitOk)
      << err_.str();
  const auto sent = writes(id);
  ASSERT_EQ(sent.size(), 11u);
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(sent[k], generatorReport(Reported1, GenBlockFor(true, cwSine,
                                                              100.0 * static_cast<double>(k + 1))))
        << "step " << k + 1;
  }
  EXPECT_EQ(sent.back(), generatorReport(Reported1, Reported2)) << "restored";

  std::istringstream lines(out_.str());
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const auto step = JsonReader::read(line);
    ASSERT_TRUE(step) << line;
    EXPECT_EQ((*step)["step"].number(), static_cast<double>(count + 1));
    EXPECT_EQ((*step)["steps"].number(), 10);
    EXPECT_EQ((*step)["frequency_hz"].number(), 100.0 * static_cast<double>(count + 1));
    EXPECT_EQ((*step)["scheduled_s"].number(), 0.01 * static_cast<double>(count));
  }
  EXPECT_EQ(count, 10u);
}

TEST_F(ToolTest, SweepWithoutRestoreLeavesTheLastStep) {
  context_.makeSweepClock = [](MainLoop& loop, GeneratorSession&) {
    return std::make_unique<JumpingClock>(loop);
  };
  const auto id = sim_.plug(generatorProfile());
  sim_.pushReport(id, generatorReport(Reported1, Reported2));
  ASSERT_EQ(run("sweep --gen 1 --from 20 --to 20000 --steps 4 --log --dwell 1"), ExitOk)
      << err_.str();
  const auto sent = writes(id);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back(), generatorReport(GenBlockFor(false, cwTriangle, 20000.0), Reported2));
}

TEST_F(ToolTest, UsageErrorsExitTwoWithTheProgramsName) {
  EXPECT_EQ(run("set --gen 1 --freq 1000,5"), ExitUsage);
  EXPECT_TRUE(err_.str().starts_with("tivolanctl: --freq: invalid frequency")) << err_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(run("get --help"), ExitOk);
  EXPECT_TRUE(out_.str().starts_with("Usage: tivolanctl get")) << out_.str();
  EXPECT_EQ(err_.str(), "");
}

// Two generators on one bench, serial numbers A and B: --serial B reaches B alone and never
// opens A; a serial number nobody has, or --serial beside --device, is refused in words.
struct SerialCase {
  std::string name;
  std::string args;  // "{B}" stands for B's node
  int exitStatus;
  std::size_t writesToB;
  std::string out;  // what standard output holds; "{B}" for B's node
  std::string err;  // what standard error begins with
};

const std::vector<SerialCase> SerialCases = {
    {"SetReachesTheChosenOne", "set --gen 1 --on --serial B", ExitOk, 1, "", ""},
    {"GetReadsTheChosenOne", "get --serial B", ExitOk, 0,
     "generator 1: off, triangle, 250.000 Hz (tuning word 2684, synthesized 249.967 Hz)\n"
     "generator 2: on, sine, 1000.000 Hz (tuning word 10737, synthesized 999.961 Hz)\n",
     ""},
    {"ListShowsTheChosenOneOnly", "list --serial B", ExitOk, 0,
     "{B}  \"Quorvel DDS\"  serial \"B\"  generator  can be opened\n", ""},
    {"SetWithASerialNumberNobodyHas", "set --gen 1 --on --serial C", ExitFailure, 0, "",
     "tivolanctl: no generator with serial number C\n"},
    {"ListWithASerialNumberNobodyHas", "list --serial C", ExitFailure, 0, "",
     "tivolanctl: no generator with serial number C\n"},
    {"NotAPrefix", "get --serial B0 --timeout 100", ExitFailure, 0, "",
     "tivolanctl: no generator with serial number B0\n"},
    {"BesideDevice", "get --serial B --device {B}", ExitUsage, 0, "",
     "tivolanctl: --device and --serial exclude each other: give one of --device PATH or "
     "--serial SN\n"},
    {"WithoutAValue", "get --serial=", ExitUsage, 0, "",
     "tivolanctl: --serial needs a serial number\n"},
};

class SerialChoice : public ToolTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialChoice, ReachesTheGeneratorOfThatSerialNumberAlone) {
  const SerialCase& c = GetParam();
  auto a = generatorProfile();
  a.serialNumberString = u"A";
  auto b = generatorProfile();
  b.serialNumberString = u"B";
  const auto idA = sim_.plug(a);
  const auto idB = sim_.plug(b);
  sim_.pushReport(idA, generatorReport(Reported2, Reported2));
  sim_.pushReport(idB, generatorReport(Reported1, Reported2));
  const auto withNode = [&](std::string text) {
    for (auto at = text.find("{B}"); at != std::string::npos; at = text.find("{B}")) {
      text.replace(at, 3, sim_.instanceIdOf(idB));
    }
    return text;
  };
  EXPECT_EQ(run(withNode(c.args)), c.exitStatus) << err_.str();
  EXPECT_EQ(out_.str(), withNode(c.out));
  EXPECT_EQ(err_.str(), c.err);
  EXPECT_EQ(writes(idB).size(), c.writesToB);
  EXPECT_TRUE(writes(idA).empty());
  EXPECT_EQ(sim_.openAttempts(idA), 0u) << "the other generator was opened";
}

INSTANTIATE_TEST_SUITE_P(Tool, SerialChoice, ::testing::ValuesIn(SerialCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
