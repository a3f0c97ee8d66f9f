// tivolanctl response over a simulated generator (it echoes every report, so the tool hears the
// state it sets) and a simulated sound card wired as a bench: generator 1 to the left input, and
// through a first-order low-pass at 1 kHz to the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "cli/Tool.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseOutput.h"
#include "response/ResponseSequence.h"
#include "tests/cli/JsonReader.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using hid::SimulatedBackend;
using Report = std::vector<std::uint8_t>;

constexpr double CornerHz = 1000.0;

std::complex<double> lowPass(double hz) {
  return 1.0 / std::complex<double>(1.0, hz / CornerHz);
}

Report generatorReport(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return Report(report.begin(), report.end());
}

const GenBlockFields Before1 = GenBlockFor(true, cwTriangle, 440.0);
const GenBlockFields Before2 = GenBlockFor(false, cwSquare, 50.0);

class ResponseCommandTest : public ::testing::Test {
 protected:
  ResponseCommandTest() : context_(out_, err_, {}, {}) {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
    context_.makeBackend = [this] { return sim_.sharedHandle(); };
    context_.makeChanges = [this] { return sim_.makeChangeSource(); };
    context_.makeCapture = [this] {
      audio::SimulatedBench bench;
      bench.tone = [this] { return toneOf(wiredGen_); };
      bench.dut = lowPass;
      return audio::makeSimulatedCapture(bench);
    };
  }

  // What a generator plays after the latest report written to it.
  audio::SimulatedTone toneOf(int gen) {
    const auto writes = sim_.writesTo(id_);
    if (writes.empty()) {
      return {};
    }
    TReportBuffer report{};
    std::copy_n(writes.back().begin(), std::min(writes.back().size(), report.size()),
                report.begin());
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, gen));
    return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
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

  SimulatedBackend sim_;
  SimulatedBackend::DeviceId id_{};
  int wiredGen_ = 1;
  std::ostringstream out_;
  std::ostringstream err_;
  ToolContext context_;
  std::vector<std::string> words_;
};

TEST_F(ResponseCommandTest, MeasuresTheDeviceAtTheSynthesizedFrequencies) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  ASSERT_EQ(run("response --gen 1 --from 100 --to 10000 --steps 3 --log --settle 20 --input "
                "bench --json --restore"),
            ExitOk)
      << err_.str();
  std::istringstream lines(out_.str());
  std::string line;
  std::size_t steps = 0;
  for (; std::getline(lines, line); ++steps) {
    SCOPED_TRACE(line);
    const auto read = JsonReader::read(line);
    ASSERT_TRUE(read);
    const JsonValue& step = *read;
    const double hz = step["frequency_hz"].number();
    EXPECT_EQ(step["step"].number(), static_cast<double>(steps + 1));
    EXPECT_DOUBLE_EQ(hz, synthesizedHz(std::vector<double>{100, 1000, 10000}.at(steps)));
    EXPECT_NEAR(step["reference_dbfs"].number(), -6.0206, 0.01);
    EXPECT_NEAR(step["gain_db"].number(), 20 * std::log10(std::abs(lowPass(hz))), 0.05);
    EXPECT_NEAR(step["phase_deg"].number(), std::arg(lowPass(hz)) * 180 / std::numbers::pi, 0.5);
    EXPECT_NEAR(step["measured_hz"].number(), hz, 1e-4 * hz);
  }
  EXPECT_EQ(steps, 3u);
  // The sine went to generator 1 alone; --restore sent back the state from before.
  const auto writes = sim_.writesTo(id_);
  ASSERT_EQ(writes.size(), 4u);
  TReportBuffer first{};
  std::copy_n(writes.front().begin(), first.size(), first.begin());
  EXPECT_EQ(ReadGenBlock(GenBlockOfReport(first, 1)), GenBlockFor(true, cwSine, 100.0));
  EXPECT_EQ(ReadGenBlock(GenBlockOfReport(first, 2)), Before2);
  EXPECT_EQ(writes.back(), generatorReport(Before1, Before2));
}

struct ErrorCase {
  std::string name;
  std::string args;
  int status;
  std::string error;
};

const std::vector<ErrorCase> ErrorCases = {
    {"NoSuchCaptureDevice", "--gen 1 --input hw:9", ExitFailure,
     "tivolanctl: cannot open the capture device \"hw:9\": no such device\n"},
    {"ARateTheCardRefuses", "--gen 1 --input bench --rate 44100", ExitFailure,
     "tivolanctl: the capture device \"bench\" cannot be used: it takes 48000 Hz and 2 channels "
     "only\n"},
    // Generator 2 is wired to nothing: the reference input stays quiet, said once, no -inf.
    {"NoSignalOnTheReference", "--gen 2 --input bench --settle 1", ExitFailure,
     "tivolanctl: no signal on the reference input (left) at 99.931 Hz: is the generator's "
     "output wired to it?\n"},
    {"NoSignalOnTheRightReference", "--gen 2 --input bench --settle 1 --reference right",
     ExitFailure,
     "tivolanctl: no signal on the reference input (right) at 99.931 Hz: is the generator's "
     "output wired to it?\n"},
};

TEST_F(ResponseCommandTest, ErrorsAreSaidWithStatusOne) {
  for (const auto& c : ErrorCases) {
    SCOPED_TRACE(c.name);
    // The report the tool starts from (the only kind queued: a case that fails before binding
    // leaves its report for the next); generator 1, the one wired, stays off for the cases that
    // drive generator 2.
    sim_.pushReport(id_, generatorReport(GenBlockFor(false, cwSine, 1000.0), Before2));
    EXPECT_EQ(run("response --from 100 --to 1000 --steps 2 " + c.args), c.status);
    EXPECT_EQ(err_.str(), c.error);
    EXPECT_EQ(out_.str().find("inf"), std::string::npos) << out_.str();
  }
}

// A step below one tuning-word step (25 MHz / 2^28) synthesizes 0 Hz, which has no period to
// capture: refused as a command-line error before the card or the generator is touched.
TEST_F(ResponseCommandTest, AStepThatSynthesizesZeroHertzIsRefused) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  EXPECT_EQ(run("response --gen 1 --from 0.05 --to 1000 --steps 2 --input bench --restore"),
            ExitUsage);
  EXPECT_EQ(err_.str(),
            "tivolanctl: a step of 0.050000 Hz synthesizes 0 Hz: the generator's smallest step is "
            "0.0931 Hz\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

TEST_F(ResponseCommandTest, WritesTheCsvAndThePlot) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string base = ::testing::TempDir() + "tivolan-response-test";
  ASSERT_EQ(run("response --gen 1 --from 200 --to 2000 --steps 2 --settle 1 --input bench --csv " +
                base + ".csv --plot " + base + ".svg"),
            ExitOk)
      << err_.str();
  std::ifstream csv(base + ".csv");
  std::string header;
  // Past the comment lines that say how the steps were measured.
  while (std::getline(csv, header) && header.starts_with('#')) {
  }
  EXPECT_EQ(header, "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz");
  int rows = 0;
  for (std::string row; std::getline(csv, row);) {
    ++rows;
  }
  EXPECT_EQ(rows, 2);
  std::ifstream svg(base + ".svg");
  const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("<polyline"), std::string::npos);
  // The table: a header and a row a step.
  const std::string table = out_.str();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
}

// The device's output stage bends: y = x + a2 x^2 + a3 x^3 after the low-pass. For x = A cos, its
// fundamental is A + 3 a3 A^3 / 4, its second a2 A^2 / 2 and its third a3 A^3 / 4, with A the
// generator's 0.5 through the low-pass.
constexpr double A2 = 0.02;
constexpr double A3 = 0.01;

double bent(double x) {
  return x + A2 * x * x + A3 * x * x * x;
}

TEST_F(ResponseCommandTest, DistortionGivesTheDevicesHarmonicsThdAndThdn) {
  context_.makeCapture = [this] {
    audio::SimulatedBench bench;
    bench.tone = [this] { return toneOf(wiredGen_); };
    bench.dut = lowPass;
    bench.shape = bent;
    return audio::makeSimulatedCapture(bench);
  };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string csvPath = ::testing::TempDir() + "tivolan-response-distortion.csv";
  const std::string plotPath = ::testing::TempDir() + "tivolan-response-distortion.svg";
  ASSERT_EQ(run("response --gen 1 --from 100 --to 1000 --steps 2 --log --settle 1 --input bench "
                "--distortion --json --csv " +
                csvPath + " --thd-plot " + plotPath),
            ExitOk)
      << err_.str();
  std::istringstream lines(out_.str());
  std::size_t steps = 0;
  for (std::string line; std::getline(lines, line); ++steps) {
    SCOPED_TRACE(line);
    const auto read = JsonReader::read(line);
    ASSERT_TRUE(read);
    const JsonValue& step = *read;
    const double amplitude = 0.5 * std::abs(lowPass(step["frequency_hz"].number()));
    const double fundamental = amplitude + 0.75 * A3 * std::pow(amplitude, 3);
    const double second = 0.5 * A2 * amplitude * amplitude;
    const double third = 0.25 * A3 * std::pow(amplitude, 3);
    const JsonArray& harmonics = step["harmonics"].array();
    ASSERT_EQ(harmonics.size(), 8u);  // 2 to 9, all below the Nyquist frequency
    EXPECT_EQ(harmonics[0]["order"].number(), 2.0);
    EXPECT_NEAR(harmonics[0]["dbc"].number(), 20 * std::log10(second / fundamental), 0.5);
    EXPECT_NEAR(harmonics[1]["dbc"].number(), 20 * std::log10(third / fundamental), 0.5);
    for (std::size_t k = 2; k < harmonics.size(); ++k) {
      EXPECT_TRUE(harmonics[k]["dbc"].isNull()) << "order " << k + 2;
    }
    EXPECT_EQ(step["harmonics_counted"].number(), 2.0);
    const double thd = std::hypot(second, third) / fundamental;
    EXPECT_NEAR(step["thd_percent"].number() / (100 * thd), 1.0, 0.06);
    EXPECT_NEAR(step["thd_db"].number(), 20 * std::log10(thd), 0.5);
    EXPECT_NEAR(step["thdn_db"].number(), 20 * std::log10(thd), 1.0);
    // The generator itself is clean: none of its harmonics stands above the noise.
    for (const JsonValue& level : step["generator_harmonics"].array()) {
      EXPECT_TRUE(level["dbc"].isNull());
    }
    // The keys from before keep their places and their meaning.
    EXPECT_NEAR(step["gain_db"].number(),
                20 * std::log10(std::abs(lowPass(step["frequency_hz"].number()))), 0.05);
  }
  EXPECT_EQ(steps, 2u);
  std::ifstream csv(csvPath);
  std::string header;
  while (std::getline(csv, header) && header.starts_with('#')) {
  }
  EXPECT_EQ(header.rfind("step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz,"
                         "thd_percent,thd_db,thdn_db,harmonics_counted,noise_floor_dbc,h2_dbc,",
                         0),
            0u)
      << header;
  std::ifstream svg(plotPath);
  const std::string plot((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(plot.find(">Harmonic distortion<"), std::string::npos);
  EXPECT_NE(plot.find("<polyline"), std::string::npos);
}

TEST_F(ResponseCommandTest, TheTableGainsTheDistortionColumnsAtItsEnd) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  ASSERT_EQ(run("response --gen 1 --from 200 --to 2000 --steps 2 --settle 1 --input bench "
                "--distortion"),
            ExitOk)
      << err_.str();
  std::istringstream table(out_.str());
  std::string header;
  std::getline(table, header);
  EXPECT_EQ(header,
            " step   frequency_hz  reference_dbfs   dut_dbfs   gain_db  phase_deg    measured_hz"
            "  thd_percent   thd_db  thdn_db harmonics");
  for (std::string row; std::getline(table, row);) {
    SCOPED_TRACE(row);
    EXPECT_EQ(row.size(), header.size());
    // A linear device: no harmonic above the noise, no THD, and how many were looked at.
    EXPECT_EQ(row.substr(row.size() - 9), "      0/8");
  }
}

std::string fileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST_F(ResponseCommandTest, ASavedCsvPrintsAndDrawsAgainAsItWasMeasured) {
  context_.makeCapture = [this] {
    audio::SimulatedBench bench;
    bench.tone = [this] { return toneOf(wiredGen_); };
    bench.dut = lowPass;
    bench.shape = bent;
    return audio::makeSimulatedCapture(bench);
  };
  context_.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::hours(1)); };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string base = ::testing::TempDir() + "tivolan-response-saved";
  ASSERT_EQ(run("response --gen 1 --from 100 --to 15000 --steps 3 --log --settle 1 --input bench "
                "--distortion --json --csv " +
                base + ".csv --frd " + base + ".frd"),
            ExitOk)
      << err_.str();
  const std::string measured = out_.str();
  const std::string csv = fileText(base + ".csv");
  EXPECT_TRUE(csv.starts_with("# tivolanctl response "));
  EXPECT_NE(
      csv.find(
          "\n# generator: 1\n# range: 100 Hz to 15000 Hz\n# steps: 3\n"
          "# spacing: logarithmic\n# rate: 48000 Hz\n# channels: 2\n# input: bench\n"
          "# reference: left\n# settle: 1 ms\n# averaging: 1\n# min cycles: none\n"
          "# phase: wrapped\n# date: 1970-01-01T01:00:00.000Z\n# measured: 3 of 3 steps\nstep,"),
      std::string::npos)
      << csv;

  // Every key of every step as the run printed it, the harmonics at 15 kHz (the second alone
  // below the Nyquist frequency) included.
  ASSERT_EQ(run("response --replot " + base + ".csv --json --plot " + base + "-again.svg" +
                " --thd-plot " + base + "-thd.svg"),
            ExitOk)
      << err_.str();
  EXPECT_EQ(out_.str(), measured);
  EXPECT_NE(fileText(base + "-again.svg").find("<polyline"), std::string::npos);
  EXPECT_NE(fileText(base + "-thd.svg").find(">Harmonic distortion<"), std::string::npos);

  // The .frd holds the gain and the phase of the same steps.
  ASSERT_EQ(run("response --replot " + base + ".frd"), ExitOk) << err_.str();
  std::istringstream table(out_.str());
  std::string row;
  std::getline(table, row);
  EXPECT_EQ(row, responseTableHeader());
  std::istringstream json(measured);
  for (std::string line; std::getline(json, line);) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(std::getline(table, row));
    const auto step = JsonReader::read(line);
    ASSERT_TRUE(step);
    ResponsePoint point;
    point.step = static_cast<std::size_t>((*step)["step"].number());
    point.frequencyHz = (*step)["frequency_hz"].number();
    point.dutDbfs = -std::numeric_limits<double>::infinity();
    point.gainDb = (*step)["gain_db"].number();
    point.phaseDeg = (*step)["phase_deg"].number();
    EXPECT_EQ(row, responseTableRow(point));
  }
  EXPECT_FALSE(std::getline(table, row)) << row;
}

struct ReplotErrorCase {
  std::string name;
  std::string text;  // the file; empty: there is none
  std::string args;  // after --replot FILE
  int status;
  std::string error;  // after the file's name
};

const std::string SavedLevels =
    "# tivolanctl response 1.0\n# rate: 48000 Hz\n# reference: none\n"
    "# measured: 2 of 2 steps\nstep,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,"
    "measured_hz\n1,100,,-6,,,100\n";

const std::vector<ReplotErrorCase> ReplotErrorCases = {
    {"NoSuchFile", "", "", ExitFailure, ""},
    {"AFolder", "", "", ExitFailure, ""},
    {"CutShort", SavedLevels, "", ExitFailure,
     ": line 7: expected 2 steps, as the comment lines say were measured, found 1: the file is "
     "cut short\n"},
    {"NotOurs",
     "\x7f"
     "ELF\x02\x01",
     "", ExitFailure, ": line 1: the line ends without a newline: the file is cut short\n"},
    {"NoDistortionToDraw", SavedLevels + "2,200,,-7,,,200\n", "--thd-plot x.svg", ExitFailure,
     " holds no distortion: measure with --distortion to draw it\n"},
    {"AMeasurementOption", SavedLevels, "--gen 1", ExitUsage, ""},
};

TEST_F(ResponseCommandTest, ASavedFileThatCannotBeReadIsSaidWithItsLine) {
  for (const ReplotErrorCase& c : ReplotErrorCases) {
    SCOPED_TRACE(c.name);
    const std::string path = ::testing::TempDir() + "tivolan-replot-" + c.name + ".csv";
    std::filesystem::remove(path);
    if (!c.text.empty()) {
      writeFile(path, c.text);
    }
    if (c.name == "AFolder") {
      std::filesystem::create_directory(path);
    }
    EXPECT_EQ(run("response --replot " + path + " " + c.args), c.status);
    std::string expected;
    if (c.name == "NoSuchFile") {
      expected = "tivolanctl: cannot read " + path + ": no such file\n";
    } else if (c.name == "AFolder") {
      expected = "tivolanctl: cannot read " + path + ": not a file\n";
    } else if (c.status == ExitUsage) {
      expected = "tivolanctl: option --gen does not go with response --replot\n";
    } else {
      expected = "tivolanctl: " + path + c.error;
    }
    EXPECT_EQ(err_.str(), expected);
  }
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

TEST_F(ResponseCommandTest, AveragingTakesSeveralCapturesOfEachStepAndSaysTheirSpread) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string base = ::testing::TempDir() + "tivolan-response-average";
  ASSERT_EQ(run("response --gen 1 --from 50 --to 5000 --steps 2 --log --settle 1 --input bench "
                "--average 3 --min-cycles 20 --json --csv " +
                base + ".csv"),
            ExitOk)
      << err_.str();
  const std::string measured = out_.str();
  std::istringstream lines(measured);
  std::size_t steps = 0;
  for (std::string line; std::getline(lines, line); ++steps) {
    SCOPED_TRACE(line);
    const auto read = JsonReader::read(line);
    ASSERT_TRUE(read);
    const double hz = (*read)["frequency_hz"].number();
    EXPECT_NEAR((*read)["gain_db"].number(), 20 * std::log10(std::abs(lowPass(hz))), 0.05);
    // The bench is noiseless: its captures agree.
    EXPECT_NEAR((*read)["gain_spread_db"].number(), 0.0, 0.01);
    EXPECT_NEAR((*read)["phase_spread_deg"].number(), 0.0, 0.1);
  }
  EXPECT_EQ(steps, 2u);
  // One report a step however many captures it takes.
  EXPECT_EQ(sim_.writesTo(id_).size(), 2u);
  const std::string csv = fileText(base + ".csv");
  EXPECT_NE(csv.find("\n# averaging: 3\n# min cycles: 20\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",measured_hz,gain_spread_db,phase_spread_deg\n"), std::string::npos) << csv;
  ASSERT_EQ(run("response --replot " + base + ".csv --json"), ExitOk) << err_.str();
  EXPECT_EQ(out_.str(), measured);
  // The table gains the two columns at its end.
  ASSERT_EQ(run("response --replot " + base + ".csv"), ExitOk) << err_.str();
  EXPECT_TRUE(out_.str().starts_with(responseTableHeader() + " gain_spread_db phase_spread_deg\n"))
      << out_.str();
}

TEST_F(ResponseCommandTest, AveragingAndCyclesOutOfBoundsAreUsageErrors) {
  for (const auto& [args, error] : std::vector<std::pair<std::string, std::string>>{
           {"--average 0", "--average: \"0\" is not a number of captures (1 to 64)"},
           {"--average 65", "--average: \"65\" is not a number of captures (1 to 64)"},
           {"--min-cycles 0", "--min-cycles: \"0\" is not a number of periods (1 to 100000)"},
           {"--to 5 --min-cycles 1000",
            "a step of 5.000000 Hz needs 1000 periods: more than 60 s a capture (fewer "
            "--min-cycles, or a higher --from)"},
       }) {
    SCOPED_TRACE(args);
    const std::string to = args.starts_with("--to") ? "" : "--to 1000 ";
    EXPECT_EQ(run("response --gen 1 --from 100 " + to + "--steps 2 --input bench " + args),
              ExitUsage);
    EXPECT_EQ(err_.str(), "tivolanctl: " + error + "\n");
  }
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

// A path that delays by 0.25 ms after the low-pass.
constexpr double DelayMs = 0.25;

std::complex<double> delayedLowPass(double hz) {
  return lowPass(hz) * std::polar(1.0, -2 * std::numbers::pi * hz * DelayMs / 1000);
}

TEST_F(ResponseCommandTest, TheDelayComesFromThePhasesSlopeAndEachStepGivesItsGroupDelay) {
  context_.makeCapture = [this] {
    audio::SimulatedBench bench;
    bench.tone = [this] { return toneOf(wiredGen_); };
    bench.dut = [](double hz) {
      return std::polar(1.0, -2 * std::numbers::pi * hz * DelayMs / 1000);
    };
    return audio::makeSimulatedCapture(bench);
  };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string base = ::testing::TempDir() + "tivolan-response-delay";
  // 300 Hz apart: 27 degrees a step, the phase winding past -180 degrees once.
  ASSERT_EQ(run("response --gen 1 --from 300 --to 3000 --steps 10 --settle 1 --input bench "
                "--delay --phase unwrapped --json --csv " +
                base + ".csv"),
            ExitOk)
      << err_.str();
  const std::string measured = out_.str();
  std::istringstream lines(measured);
  std::vector<JsonValue> steps;
  for (std::string line; std::getline(lines, line);) {
    auto read = JsonReader::read(line);
    ASSERT_TRUE(read) << line;
    steps.push_back(*read);
  }
  ASSERT_EQ(steps.size(), 11u);  // ten steps and the delay
  for (std::size_t k = 0; k < 10; ++k) {
    SCOPED_TRACE(k);
    const double hz = steps[k]["frequency_hz"].number();
    // Unwrapped: the delay's phase itself, not brought into (-180, 180].
    EXPECT_NEAR(steps[k]["phase_deg"].number(), -360 * hz * DelayMs / 1000, 0.01);
    if (k == 0) {
      EXPECT_TRUE(steps[k]["group_delay_ms"].isNull());
    } else {
      EXPECT_NEAR(steps[k]["group_delay_ms"].number(), DelayMs, 1e-4);
    }
  }
  const JsonValue& delay = steps.back();
  EXPECT_NEAR(delay["delay_ms"].number(), DelayMs, 1e-5);
  EXPECT_EQ(delay["steps_fitted"].number(), 10.0);
  std::printf("delay %.7f ms (exact %.2f)\n", delay["delay_ms"].number(), DelayMs);

  // Read back, it says the same, the delay included.
  ASSERT_EQ(run("response --replot " + base + ".csv --json"), ExitOk) << err_.str();
  EXPECT_EQ(out_.str(), measured);
  ASSERT_EQ(run("response --replot " + base + ".csv"), ExitOk) << err_.str();
  EXPECT_TRUE(out_.str().starts_with(responseTableHeader() + " group_delay_ms\n")) << out_.str();
  EXPECT_TRUE(out_.str().ends_with(" steps)\n")) << out_.str();
  EXPECT_NE(out_.str().find("\ndelay_ms: 0.2500 (the phase's slope over 10 steps)\n"),
            std::string::npos)
      << out_.str();
}

TEST_F(ResponseCommandTest, ALowPassDelaysByItsGroupDelayAndThePathsDelay) {
  context_.makeCapture = [this] {
    audio::SimulatedBench bench;
    bench.tone = [this] { return toneOf(wiredGen_); };
    bench.dut = delayedLowPass;
    return audio::makeSimulatedCapture(bench);
  };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  ASSERT_EQ(run("response --gen 1 --from 100 --to 500 --steps 5 --settle 1 --input bench --delay"),
            ExitOk)
      << err_.str();
  std::istringstream table(out_.str());
  std::string row;
  std::getline(table, row);
  EXPECT_EQ(row, responseTableHeader() + " group_delay_ms");
  std::vector<std::string> rows;
  while (std::getline(table, row)) {
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t k = 1; k < 5; ++k) {
    SCOPED_TRACE(rows[k]);
    // Between 100 Hz steps, the low-pass's group delay at their midpoint plus the delay, within
    // the neighbours' difference's error (below a microsecond here).
    const double mid = 100.0 * k + 50.0;
    const double exact = DelayMs + 1000.0 / (2 * std::numbers::pi * CornerHz) /
                                       (1 + (mid / CornerHz) * (mid / CornerHz));
    EXPECT_NEAR(std::stod(rows[k].substr(rows[k].size() - 14)), exact, 0.002);
  }
  EXPECT_TRUE(rows.back().starts_with("delay_ms: ")) << rows.back();
}

// The card's right input 1 dB lower than its left and 50 us late: what a calibration takes out.
std::complex<double> inputMismatch(double hz) {
  return std::pow(10.0, -1.0 / 20) * std::polar(1.0, -2 * std::numbers::pi * hz * 50e-6);
}

TEST_F(ResponseCommandTest, ACalibrationTakesTheMeasuringChainOutOfEachStep) {
  std::function<std::complex<double>(double)> path = inputMismatch;
  context_.makeCapture = [this, &path] {
    audio::SimulatedBench bench;
    bench.tone = [this] { return toneOf(wiredGen_); };
    bench.dut = path;
    return audio::makeSimulatedCapture(bench);
  };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string calibration = ::testing::TempDir() + "tivolan-response-calibration.csv";
  const std::string range =
      "--gen 1 --from 100 --to 10000 --steps 5 --log --settle 1 --input bench";
  ASSERT_EQ(run("response " + range + " --calibrate " + calibration), ExitOk) << err_.str();
  EXPECT_NE(fileText(calibration).find("\n# channels: 2\n"), std::string::npos);

  // The device behind the same inputs, at the calibration's own steps: the low-pass alone.
  path = [](double hz) { return lowPass(hz) * inputMismatch(hz); };
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  ASSERT_EQ(run("response " + range + " --json --calibration " + calibration), ExitOk)
      << err_.str();
  std::istringstream lines(out_.str());
  std::size_t steps = 0;
  for (std::string line; std::getline(lines, line); ++steps) {
    SCOPED_TRACE(line);
    const auto read = JsonReader::read(line);
    ASSERT_TRUE(read);
    const double hz = (*read)["frequency_hz"].number();
    EXPECT_NEAR((*read)["gain_db"].number(), 20 * std::log10(std::abs(lowPass(hz))), 0.001);
    EXPECT_NEAR((*read)["phase_deg"].number(), std::arg(lowPass(hz)) * 180 / std::numbers::pi,
                0.01);
  }
  EXPECT_EQ(steps, 5u);

  // Between its steps the gain, flat in the chain, comes out exactly as well.
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  ASSERT_EQ(run("response --gen 1 --from 150 --to 7000 --steps 3 --log --settle 1 --input bench "
                "--json --calibration " +
                calibration),
            ExitOk)
      << err_.str();
  std::istringstream between(out_.str());
  for (std::string line; std::getline(between, line);) {
    SCOPED_TRACE(line);
    const auto read = JsonReader::read(line);
    ASSERT_TRUE(read);
    const double hz = (*read)["frequency_hz"].number();
    EXPECT_NEAR((*read)["gain_db"].number(), 20 * std::log10(std::abs(lowPass(hz))), 0.001);
  }
}

TEST_F(ResponseCommandTest, ACalibrationOfAnotherRateOrRangeIsRefusedBeforeTheRun) {
  sim_.pushReport(id_, generatorReport(Before1, Before2));
  const std::string calibration = ::testing::TempDir() + "tivolan-response-calibration-2.csv";
  ASSERT_EQ(run("response --gen 1 --from 100 --to 1000 --steps 2 --settle 1 --input bench "
                "--calibrate " +
                calibration),
            ExitOk)
      << err_.str();
  const std::size_t writes = sim_.writesTo(id_).size();
  std::string text = fileText(calibration);
  const std::string wrongRate = ::testing::TempDir() + "tivolan-response-calibration-96k.csv";
  writeFile(wrongRate, text.replace(text.find("48000 Hz"), 8, "96000 Hz"));
  for (const auto& [args, error] : std::vector<std::pair<std::string, std::string>>{
           {"--from 100 --to 1000 --calibration " + wrongRate,
            wrongRate + ": the calibration does not fit this run: it was measured at 96000 Hz, "
                        "and this run captures at 48000 Hz: a card's response differs from rate "
                        "to rate"},
           {"--from 100 --to 2000 --calibration " + calibration,
            calibration + ": the calibration does not fit this run: it covers 99.931 Hz to "
                          "999.961 Hz, not a step at 1999.922 Hz"},
           {"--from 100 --to 1000 --reference right --calibration " + calibration,
            calibration + ": the calibration does not fit this run: it was measured with "
                          "--reference left, and this run has --reference right"},
       }) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run("response --gen 1 --steps 2 --input bench " + args), ExitFailure);
    EXPECT_EQ(err_.str(), "tivolanctl: " + error + "\n");
  }
  EXPECT_EQ(run("response --gen 1 --from 100 --to 1000 --steps 2 --input bench --calibrate a.csv "
                "--calibration " +
                calibration),
            ExitUsage);
  EXPECT_EQ(sim_.writesTo(id_).size(), writes);
}

}  // namespace
