// tivolanctl response --impedance over a simulated generator and a simulated sound card wired as
// the impedance bench: generator 1 to a series resistor, the left input at the generator's side
// of it and the right input across the device behind it. The devices are the virtual generator's
// own models (SimulatedDut), so what is measured here is what the VM's bench must measure too.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "cli/Tool.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseSequence.h"
#include "tests/cli/JsonReader.h"
#include "tests/link/GeneratorProfiles.h"
#include "tools/virtual-generator/SimulatedDut.h"

namespace {

using hid::SimulatedBackend;
using Report = std::vector<std::uint8_t>;

constexpr unsigned Rate = 48000;
// The eight-ohm driver (Re 6.4 ohm, Le 0.5 mH, fs 40 Hz, Qms 5, Qes 0.4) behind 10 ohms.
const std::string Speaker = "speaker:10:6.4:0.5:40:5:0.4";

// Both generators are off here. run() queues this as the state the tool starts from; toneOf()
// looks at writes to the device alone, so this report sets no tone on the bench.
Report generatorReport() {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), GenBlockFor(false, cwSine, 1000.0));
  WriteGenBlock(GenBlockOfReport(report, 2), GenBlockFor(false, cwSquare, 50.0));
  return Report(report.begin(), report.end());
}

// std::arg gives the principal value, so the result lies between -180 and 180 degrees: 0 for a
// plain resistor, 90 for a pure inductance.
double degreesOf(std::complex<double> z) {
  return std::arg(z) * 180.0 / std::numbers::pi;
}

// Ties the simulated generator to the simulated card: the tool writes a report to sim_, toneOf()
// reads the latest one back, and the bench plays that tone through the device in dut_. A test
// calls wire() before run(), because the device and its noise are read when the tool makes its
// capture, not when the fixture is built.
class ImpedanceCommandTest : public ::testing::Test {
 protected:
  ImpedanceCommandTest() : context_(out_, err_, {}, {}) {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
    context_.makeBackend = [this] { return sim_.sharedHandle(); };
    context_.makeChanges = [this] { return sim_.makeChangeSource(); };
    context_.makeCapture = [this] {
      audio::SimulatedBench bench;
      // Asked for by the bench as it goes, not fixed here, so the tone follows each step's write
      // during a run.
      bench.tone = [this] { return toneOf(); };
      // The device's linear part as its response; its noise, if any, added sample by sample.
      auto device = std::make_shared<SimulatedDut>(dut_.value());
      // The lambda holds the model by shared pointer, which keeps it alive after this maker has
      // returned. It is a copy of dut_, so a later wire() does not change a capture already made.
      bench.dut = [device](double hz) { return device->response(hz); };
      // Without noise the bench keeps its default shape, which is what the "digitally" open and
      // short cases ask for.
      if (noise_) {
        // One noise model serves the whole capture, so its state moves on from sample to sample.
        // Parsed anew for each sample, it would begin again every time.
        auto noise = std::make_shared<SimulatedDut>(SimulatedDut::parse(*noise_, Rate).value());
        bench.shape = [noise](double x) {
          // process() works in place on a span of floats, so each sample is narrowed, handed over
          // as a span of one, and widened again.
          float sample = static_cast<float>(x);
          noise->process(std::span(&sample, 1));
          return static_cast<double>(sample);
        };
      }
      return audio::makeSimulatedCapture(bench);
    };
  }

  // Leaving out the second argument also takes away the noise of an earlier call. A description
  // that does not parse ends in value() throwing, and so in a failed test rather than a wrong
  // bench.
  void wire(const std::string& device, std::optional<std::string> noise = std::nullopt) {
    dut_ = SimulatedDut::parse(device, Rate).value();
    noise_ = std::move(noise);
  }

  audio::SimulatedTone toneOf() {
    const auto writes = sim_.writesTo(id_);
    // Before the tool's first write there is nothing to decode, and the bench gets the default
    // tone.
    if (writes.empty()) {
      return {};
    }
    TReportBuffer report{};
    // The smaller of the two sizes keeps the copy inside both buffers; a shorter write leaves the
    // rest of the report zero.
    std::copy_n(writes.back().begin(), std::min(writes.back().size(), report.size()),
                report.begin());
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
    // The tone is at the frequency the generator can make, not the one asked for: its steps are
    // about 0.0931 Hz, so 100 Hz becomes 99.931 Hz.
    return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
  }

  // Splits the line at white space, so no argument, a path included, can hold a space or be an
  // empty word. The output of the run before is cleared: a test that compares two runs must copy
  // out_ first. The words live in a member because the tool is given views of them.
  int run(const std::string& line) {
    out_.str("");
    err_.str("");
    words_.clear();
    std::istringstream in(line);
    for (std::string word; in >> word;) {
      words_.push_back(word);
    }
    // Queued for every run, so that a run that binds finds a state to start from.
    sim_.pushReport(id_, generatorReport());
    return runTool({words_.begin(), words_.end()}, context_);
  }

  // One JSON document a line. A line that does not parse fails the test but is left out of the
  // result, so a caller that indexes the steps must check their number first.
  std::vector<JsonValue> jsonLines() const {
    std::vector<JsonValue> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);) {
      auto read = JsonReader::read(line);
      EXPECT_TRUE(read) << line;
      if (read) {
        lines.push_back(*read);
      }
    }
    return lines;
  }

  SimulatedBackend sim_;
  SimulatedBackend::DeviceId id_{};
  // Holds the speaker from the start, so a test that never calls wire(), such as the one that
  // draws the plot, still has a device to measure.
  std::optional<SimulatedDut> dut_ = SimulatedDut::parse(Speaker, Rate).value();
  std::optional<std::string> noise_;
  std::ostringstream out_;
  std::ostringstream err_;
  // Declared after the two streams it is constructed with, since members are initialised in the
  // order of their declaration.
  ToolContext context_;
  std::vector<std::string> words_;
};

// As written, byte for byte: Windows' text mode would turn a PNG's "\r\n" into "\n".
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ImpedanceCommandTest, TheDriversImpedanceWithinATenthOfAPercentAndATenthOfADegree) {
  wire(Speaker, "noise:-80");
  const std::string zma = ::testing::TempDir() + "tivolan-impedance-test.zma";
  ASSERT_EQ(run("response --gen 1 --from 20 --to 20000 --steps 16 --log --settle 20 --input "
                "bench --impedance --series-ohms 10 --json --zma " +
                zma),
            ExitOk)
      << err_.str();
  const auto steps = jsonLines();
  ASSERT_EQ(steps.size(), 16u);
  std::printf("%12s %12s %12s %9s %10s %10s %9s\n", "hz", "ohm", "exact", "err %", "deg", "exact",
              "err deg");
  for (const JsonValue& step : steps) {
    const double hz = step["frequency_hz"].number();
    SCOPED_TRACE(hz);
    // Asserted before the numbers are read, because a step with another verdict has null in their
    // place.
    ASSERT_EQ(step["impedance_verdict"].string(), "measured");
    const double ohms = step["impedance_ohm"].number();
    const double degrees = step["impedance_deg"].number();
    // Taken at the frequency the step reports, not the one asked for, and from the same model the
    // bench was built from, so the difference left over is the measurement's own error.
    const std::complex<double> exact = *dut_->deviceImpedance(hz);
    // Relative to the exact value: 8.004 ohms measured where 8 is exact gives 0.05 percent, half
    // of what is allowed.
    const double errorPercent = 100.0 * (ohms - std::abs(exact)) / std::abs(exact);
    std::printf("%12.3f %12.5f %12.5f %9.5f %10.4f %10.4f %9.5f\n", hz, ohms, std::abs(exact),
                errorPercent, degrees, degreesOf(exact), degrees - degreesOf(exact));
    EXPECT_NEAR(errorPercent, 0.0, 0.1);
    EXPECT_NEAR(degrees, degreesOf(exact), 0.1);
  }
  // The .zma: a line a step, frequency, ohms and degrees, as the JSON has them.
  std::istringstream lines(fileText(zma));
  std::size_t read = 0;
  for (std::string line; std::getline(lines, line); ++read) {
    // Keeps a surplus line in the file from indexing past the last step; the count after the loop
    // catches a line too few.
    ASSERT_LT(read, steps.size());
    std::istringstream fields(line);
    double hz = 0.0;
    double ohms = 0.0;
    double degrees = 0.0;
    ASSERT_TRUE(fields >> hz >> ohms >> degrees) << line;
    std::string rest;
    // A fourth field on the line would be read here and fail the test.
    EXPECT_FALSE(fields >> rest) << line;
    // The tolerances are half of the last decimal: three decimals for the frequency and the
    // degrees, six for the ohms.
    EXPECT_NEAR(hz, steps[read]["frequency_hz"].number(), 0.0005);
    EXPECT_NEAR(ohms, steps[read]["impedance_ohm"].number(), 0.0000005);
    EXPECT_NEAR(degrees, steps[read]["impedance_deg"].number(), 0.0005);
  }
  EXPECT_EQ(read, steps.size());
}

// A case without noise leaves the bench exact, so the same verdict is asked for with and without
// something to hide a small voltage in.
struct VerdictCase {
  std::string name;
  std::string device;
  std::optional<std::string> noise;
  std::string verdict;
};

const std::vector<VerdictCase> VerdictCases = {
    {"OpenInNoise", "open", "noise:-80", "open"},
    {"OpenDigitally", "open", std::nullopt, "open"},
    {"ShortInNoise", "short", "noise:-80", "short"},
    {"ShortDigitally", "short", std::nullopt, "short"},
    // A resistor of ten thousand times the series one: beyond what the resistor's voltage tells.
    {"TenThousandTimesTheResistor", "resistor:10:100000", "noise:-80", "open"},
};

TEST_F(ImpedanceCommandTest, AnOpenOrAShortedDeviceGivesItsVerdictAndNoNumber) {
  for (const VerdictCase& c : VerdictCases) {
    SCOPED_TRACE(c.name);
    wire(c.device, c.noise);
    const std::string zma = ::testing::TempDir() + "tivolan-impedance-verdict.zma";
    ASSERT_EQ(run("response --gen 1 --from 100 --to 10000 --steps 3 --log --settle 1 --input "
                  "bench --impedance --series-ohms 10 --json --zma " +
                  zma),
              ExitOk)
        << err_.str();
    const auto steps = jsonLines();
    ASSERT_EQ(steps.size(), 3u);
    for (const JsonValue& step : steps) {
      EXPECT_EQ(step["impedance_verdict"].string(), c.verdict);
      EXPECT_TRUE(step["impedance_ohm"].isNull());
      EXPECT_TRUE(step["impedance_deg"].isNull());
    }
    // No step has an impedance, so no line is written. fileText() also gives "" for a file that
    // cannot be opened, so this holds whether the file is empty or absent.
    EXPECT_EQ(fileText(zma), "");
  }
}

TEST_F(ImpedanceCommandTest, TheTableAndTheCsvEndInTheImpedanceColumns) {
  // Behind 10 ohms, 8 ohms get 8 / 18 = 0.444 of the voltage at the left input, and 10 * 0.444 /
  // (1 - 0.444) leads back to the 8 ohms expected below.
  wire("resistor:10:8");
  const std::string csv = ::testing::TempDir() + "tivolan-impedance-test.csv";
  ASSERT_EQ(run("response --gen 1 --from 1000 --to 2000 --steps 2 --settle 1 --input bench "
                "--impedance --series-ohms 10 --csv " +
                csv),
            ExitOk)
      << err_.str();
  std::istringstream table(out_.str());
  std::string header;
  std::getline(table, header);
  EXPECT_TRUE(header.ends_with(" impedance_ohm impedance_deg")) << header;
  std::string row;
  std::getline(table, row);
  // 8 ohms, resistive: the fixed decimals of the table.
  EXPECT_TRUE(row.ends_with("        8.0000         0.000") ||
              row.ends_with("        8.0000        -0.000"))
      << row;
  // After the comment lines that say how the steps were measured, the resistor among them.
  EXPECT_NE(fileText(csv).find("\n# reference: left\n# series resistor: 10 ohms\n"),
            std::string::npos)
      << fileText(csv);
  std::istringstream csvLines(fileText(csv));
  // Ends with header holding the first line that is not a comment, the column names; the next read
  // gives the first step.
  while (std::getline(csvLines, header) && header.starts_with('#')) {
  }
  EXPECT_EQ(header,
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz,"
            "impedance_ohm,impedance_deg,impedance_verdict");
  std::getline(csvLines, row);
  EXPECT_TRUE(row.ends_with(",measured")) << row;

  wire("short");
  ASSERT_EQ(run("response --gen 1 --from 1000 --to 2000 --steps 2 --settle 1 --input bench "
                "--impedance --series-ohms 10 --csv " +
                csv),
            ExitOk)
      << err_.str();
  std::istringstream shortTable(out_.str());
  std::getline(shortTable, header);
  std::getline(shortTable, row);
  // With no number to print, the table puts the verdict in the ohms column and a dash in that of
  // the degrees.
  EXPECT_TRUE(row.ends_with("         short             -")) << row;
  std::istringstream shortCsv(fileText(csv));
  while (std::getline(shortCsv, header) && header.starts_with('#')) {
  }
  std::getline(shortCsv, row);
  // The three commas enclose two empty fields, the ohms and the degrees, so the row keeps as many
  // columns as a measured one.
  EXPECT_TRUE(row.ends_with(",,,short")) << row;
}

// A saved CSV with the impedance reads back as the run printed it, the verdicts included.
TEST_F(ImpedanceCommandTest, TheCsvReadsBackWithItsImpedance) {
  // One device with a number and one with a verdict alone, so empty fields have to survive the
  // file as well.
  for (const char* device : {"resistor:10:8", "short"}) {
    SCOPED_TRACE(device);
    wire(device);
    const std::string csv = ::testing::TempDir() + "tivolan-impedance-replot.csv";
    ASSERT_EQ(run("response --gen 1 --from 1000 --to 2000 --steps 2 --settle 1 --input bench "
                  "--impedance --series-ohms 10 --json --csv " +
                  csv),
              ExitOk)
        << err_.str();
    const std::string measured = out_.str();
    // Without this, two outputs that both lack the impedance would still compare equal.
    EXPECT_NE(measured.find("\"impedance_verdict\""), std::string::npos) << measured;
    ASSERT_EQ(run("response --replot " + csv + " --json"), ExitOk) << err_.str();
    EXPECT_EQ(out_.str(), measured);
  }
}

// With the distortion too, each keeps its place: the distortion after the gain and phase, the
// impedance after everything.
TEST_F(ImpedanceCommandTest, WithTheDistortionTheImpedanceStillComesLast) {
  wire(Speaker);
  ASSERT_EQ(run("response --gen 1 --from 1000 --to 2000 --steps 2 --settle 1 --input bench "
                "--impedance --series-ohms 10 --distortion"),
            ExitOk)
      << err_.str();
  std::istringstream table(out_.str());
  std::string header;
  std::getline(table, header);
  // A missing thd_percent gives npos, the largest value, and fails here. A missing impedance_ohm
  // would pass, and is caught by the next line.
  EXPECT_LT(header.find(" thd_percent "), header.find(" impedance_ohm "));
  EXPECT_TRUE(header.ends_with(" harmonics  impedance_ohm impedance_deg")) << header;
  ASSERT_EQ(run("response --gen 1 --from 1000 --to 2000 --steps 2 --settle 1 --input bench "
                "--impedance --series-ohms 10 --distortion --json"),
            ExitOk)
      << err_.str();
  for (const JsonValue& step : jsonLines()) {
    // The speaker is linear and this bench has no noise, so THD+N is either not given or very low.
    EXPECT_TRUE(step["thdn_db"].isNull() || step["thdn_db"].number() < -100.0);
    EXPECT_EQ(step["impedance_verdict"].string(), "measured");
    const std::complex<double> exact = *dut_->deviceImpedance(step["frequency_hz"].number());
    EXPECT_NEAR(step["impedance_ohm"].number(), std::abs(exact), 1e-3 * std::abs(exact));
  }
  EXPECT_LT(out_.str().find("\"generator_harmonics\""), out_.str().find("\"impedance_ohm\""));
}

// Runs the same measurement twice; the ending of the plot's name alone picks SVG or PNG.
TEST_F(ImpedanceCommandTest, DrawsTheImpedancePlot) {
  const std::string base = ::testing::TempDir() + "tivolan-impedance-plot";
  ASSERT_EQ(run("response --gen 1 --from 20 --to 20000 --steps 5 --log --settle 1 --input bench "
                "--impedance --series-ohms 10 --impedance-plot " +
                base + ".svg"),
            ExitOk)
      << err_.str();
  const std::string svg = fileText(base + ".svg");
  EXPECT_NE(svg.find("Impedance (ohm)"), std::string::npos);
  EXPECT_NE(svg.find("<polyline"), std::string::npos);
  ASSERT_EQ(run("response --gen 1 --from 20 --to 20000 --steps 5 --log --settle 1 --input bench "
                "--impedance --series-ohms 10 --impedance-plot " +
                base + ".png"),
            ExitOk)
      << err_.str();
  // The eight bytes that open every PNG file. They hold a "\r\n", which is why fileText() reads in
  // binary.
  EXPECT_TRUE(fileText(base + ".png").starts_with("\x89PNG\r\n\x1a\n"));
}

// The error is looked for anywhere in the message, so it need not be the whole of it.
struct UsageCase {
  std::string name;
  std::string args;
  std::string error;
};

// The empty value is written with "=" because run() splits at white space and cannot pass an empty
// word. "-0" parses as a number but equals 0, so it is not above 0; "nan" compares false with
// everything.
const std::vector<UsageCase> UsageCases = {
    {"ZeroOhms", "--impedance --series-ohms 0",
     "--series-ohms: \"0\" is not a resistance in ohms above 0"},
    {"NegativeOhms", "--impedance --series-ohms -10",
     "--series-ohms: \"-10\" is not a resistance in ohms above 0"},
    {"NotANumber", "--impedance --series-ohms nan",
     "--series-ohms: \"nan\" is not a resistance in ohms above 0"},
    {"Infinite", "--impedance --series-ohms inf",
     "--series-ohms: \"inf\" is not a resistance in ohms above 0"},
    {"BeyondADouble", "--impedance --series-ohms 1e999",
     "--series-ohms: \"1e999\" is not a resistance in ohms above 0"},
    {"Words", "--impedance --series-ohms ten",
     "--series-ohms: \"ten\" is not a resistance in ohms above 0"},
    {"Trailing", "--impedance --series-ohms 10ohm",
     "--series-ohms: \"10ohm\" is not a resistance in ohms above 0"},
    {"Empty",
     "--impedance --series-ohms=", "--series-ohms: \"\" is not a resistance in ohms above 0"},
    {"NegativeZero", "--impedance --series-ohms -0",
     "--series-ohms: \"-0\" is not a resistance in ohms above 0"},
    {"OhmsWithoutImpedance", "--series-ohms 10", "--series-ohms goes with --impedance"},
    {"ZmaWithoutImpedance", "--zma z.zma", "--zma goes with --impedance"},
    {"PlotWithoutImpedance", "--impedance-plot z.svg", "--impedance-plot goes with --impedance"},
    {"ImpedanceWithoutOhms", "--impedance",
     "--impedance needs --series-ohms R, the series resistor in ohms"},
    {"NoReference", "--impedance --series-ohms 10 --reference none",
     "--impedance needs a reference input (left or right) at the generator's side of the "
     "resistor, not --reference none"},
    {"PlotNotSvgOrPng", "--impedance --series-ohms 10 --impedance-plot z.pdf",
     "--impedance-plot: \"z.pdf\" does not end in .svg or .png"},
};

TEST_F(ImpedanceCommandTest, AWrongImpedanceCommandLineExitsTwoWithWords) {
  for (const UsageCase& c : UsageCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("response --gen 1 --from 100 --to 1000 --steps 2 --input bench " + c.args),
              ExitUsage);
    EXPECT_NE(err_.str().find(c.error), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
  }
  // The simulator keeps the writes of all the cases, so one check at the end covers the whole
  // loop: not one of these command lines reached the generator.
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

}  // namespace
