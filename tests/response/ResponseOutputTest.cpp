/*
 * Checks the exact text made from measured points as a JSON line, a table row and CSV, first
 * without and then with the distortion figures. What was not measured is null in JSON, a dash in
 * the table and an empty field in CSV, and an infinite level is treated the same way. The constant
 * points serve several tests, and two of them gain a distortion through helper functions, so the
 * plain ones must be defined first. The distortion tests build on the plain output: it has to stay
 * as it was, with the new figures following it.
 */
#include "response/ResponseOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The set and the measured frequency differ only in their last digits, 999.9609375 against
// 999.96094, so JSON and CSV would show the two swapped, while the table rounds both to 999.961.
const ResponsePoint Measured{3, 999.9609375, -6.0206, -9.0309, -3.0103, -45.25, 999.96094};
// Without a reference: a level alone.
const ResponsePoint LevelOnly{1, 1000.0, std::nullopt, -23.5, std::nullopt, std::nullopt, 1000.0};
// Digital silence on the measured input: no level in dB, nothing else.
const ResponsePoint Silent{2,
                           20.0,
                           std::nullopt,
                           -std::numeric_limits<double>::infinity(),
                           std::nullopt,
                           std::nullopt,
                           std::nullopt};

// One point with the complete JSON line and the complete table row expected for it, so that both
// forms are checked on the same values.
struct OutputCase {
  std::string name;
  ResponsePoint point;
  std::string json;
  std::string row;
};

// JSON keeps each figure in full, while the table rounds: frequencies and gain to three decimals,
// levels and phase to two. Middle values such as a gain of -3.0103 thus read -3.010 in the row.
// Silent's minus infinity becomes null, as JSON has no way to write an infinite number.
const std::vector<OutputCase> OutputCases = {
    {"Measured", Measured,
     R"({"step":3,"steps":9,"frequency_hz":999.9609375,"reference_dbfs":-6.0206,)"
     R"("dut_dbfs":-9.0309,"gain_db":-3.0103,"phase_deg":-45.25,"measured_hz":999.96094})",
     "    3        999.961           -6.02      -9.03    -3.010     -45.25        999.961"},
    {"LevelOnly", LevelOnly,
     R"({"step":1,"steps":9,"frequency_hz":1000,"reference_dbfs":null,"dut_dbfs":-23.5,)"
     R"("gain_db":null,"phase_deg":null,"measured_hz":1000})",
     "    1       1000.000               -     -23.50         -          -       1000.000"},
    {"SilentNeverInfinite", Silent,
     R"({"step":2,"steps":9,"frequency_hz":20,"reference_dbfs":null,"dut_dbfs":null,)"
     R"("gain_db":null,"phase_deg":null,"measured_hz":null})",
     "    2         20.000               -          -         -          -              -"},
};

TEST(ResponseOutput, JsonLinesAndTableRows) {
  for (const auto& c : OutputCases) {
    SCOPED_TRACE(c.name);
    // The 9 is the total number of steps, which the point itself does not hold; it comes out as
    // "steps" beside the point's own step.
    EXPECT_EQ(responseJsonLine(c.point, 9), c.json);
    EXPECT_EQ(responseTableRow(c.point), c.row);
    // The columns line up under the header.
    EXPECT_EQ(responseTableRow(c.point).size(), responseTableHeader().size());
  }
  EXPECT_EQ(responseTableHeader(),
            " step   frequency_hz  reference_dbfs   dut_dbfs   gain_db  phase_deg    measured_hz");
}

// The rows keep the order in which the points are given, here steps 3, 1 and 2: this function does
// not sort. Each row has six commas whatever is absent, so a field keeps its column.
TEST(ResponseOutput, CsvHasAHeaderAndEmptyFieldsForWhatWasNotMeasured) {
  EXPECT_EQ(responseCsv({Measured, LevelOnly, Silent}),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz\n"
            "3,999.9609375,-6.0206,-9.0309,-3.0103,-45.25,999.96094\n"
            "1,1000,,-23.5,,,1000\n"
            "2,20,,,,,\n");
  // Without points the header row still comes out, alone.
  EXPECT_EQ(responseCsv({}),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz\n");
}

// --- With the distortion --------------------------------------------------------------------

HarmonicSet harmonicSet(std::vector<HarmonicLevel> harmonics, std::optional<double> thdPercent,
                        std::optional<double> thdDb, double floorDbc) {
  // Only the count is worked out here; the THD figures are taken as passed in and must be chosen
  // to fit the harmonics. For -40 and -60 dBc, 1 % and 0.1 %, the root of the sum of squares is
  // 1.005 %, or -39.96 dB.
  HarmonicSet set;
  set.harmonics = std::move(harmonics);
  for (const auto& level : set.harmonics) {
    // An order without a level is listed but not counted: eight orders of which two have a level
    // give the 2/8 in the table row.
    set.counted += level.dbc ? 1 : 0;
  }
  set.thdPercent = thdPercent;
  set.thdDb = thdDb;
  set.noiseFloorDbc = floorDbc;
  return set;
}

// Works on its own copy of the point, so Measured and LevelOnly stay without a distortion for the
// tests that need them plain. A generator of std::nullopt stands for a point without a reference,
// whose generator keys are then null.
ResponsePoint withDistortion(ResponsePoint point, HarmonicSet device,
                             std::optional<HarmonicSet> generator, double thdnDb) {
  Distortion distortion;
  distortion.device = device;
  // The device's set is used twice, so it is copied, while the generator's is used once and can be
  // moved.
  distortion.measured = device;
  distortion.generator = std::move(generator);
  distortion.thdnDb = thdnDb;
  point.distortion = distortion;
  return point;
}

// A device with its own second and third at 1 kHz, the generator's third beside them.
const ResponsePoint Distorting = withDistortion(Measured,
                                                harmonicSet({{2, -40.0},
                                                             {3, -60.0},
                                                             {4, std::nullopt},
                                                             {5, std::nullopt},
                                                             {6, std::nullopt},
                                                             {7, std::nullopt},
                                                             {8, std::nullopt},
                                                             {9, std::nullopt}},
                                                            1.005, -39.96, -120.5),
                                                harmonicSet({{2, std::nullopt},
                                                             {3, -65.0},
                                                             {4, std::nullopt},
                                                             {5, std::nullopt},
                                                             {6, std::nullopt},
                                                             {7, std::nullopt},
                                                             {8, std::nullopt},
                                                             {9, std::nullopt}},
                                                            0.0562, -65.0, -130.0),
                                                -39.9);
// Without a reference, near the Nyquist frequency: the second alone below it, under the noise.
const ResponsePoint CleanNearNyquist =
    withDistortion(LevelOnly, harmonicSet({{2, std::nullopt}}, std::nullopt, std::nullopt, -98.25),
                   std::nullopt, -85.5);

// Holds only what the distortion adds. The part before it is not repeated here, because the test
// makes it by calling the same functions without the distortion columns.
struct DistortionCase {
  std::string name;
  ResponsePoint point;
  std::string jsonTail;  // what follows "measured_hz"
  std::string rowTail;   // what follows the columns from before
};

// The second and third case keep zero and absent apart: a tone with no harmonic above the noise
// has a count of 0 and 0/1 in the table, whereas a point without any distortion has null and a
// dash. The table rounds here too, -39.96 dB to -40.0.
const std::vector<DistortionCase> DistortionCases = {
    {"TheDevicesOwnWithTheGeneratorsBeside", Distorting,
     R"("thd_percent":1.005,"thd_db":-39.96,"thdn_db":-39.9,"thdn_band_hz":[20,20000],)"
     R"("noise_floor_dbc":-120.5,"harmonics_counted":2,"harmonics":[{"order":2,"dbc":-40},)"
     R"({"order":3,"dbc":-60},{"order":4,"dbc":null},{"order":5,"dbc":null},{"order":6,"dbc":null},)"
     R"({"order":7,"dbc":null},{"order":8,"dbc":null},{"order":9,"dbc":null}],)"
     R"("generator_thd_percent":0.0562,"generator_harmonics":[{"order":2,"dbc":null},)"
     R"({"order":3,"dbc":-65},{"order":4,"dbc":null},{"order":5,"dbc":null},{"order":6,"dbc":null},)"
     R"({"order":7,"dbc":null},{"order":8,"dbc":null},{"order":9,"dbc":null}]})",
     "       1.0050    -40.0    -39.9       2/8"},
    {"NothingAboveTheNoiseAndNoReference", CleanNearNyquist,
     R"("thd_percent":null,"thd_db":null,"thdn_db":-85.5,"thdn_band_hz":[20,20000],)"
     R"("noise_floor_dbc":-98.25,"harmonics_counted":0,"harmonics":[{"order":2,"dbc":null}],)"
     R"("generator_thd_percent":null,"generator_harmonics":null})",
     "            -        -    -85.5       0/1"},
    {"NoToneNoDistortion", Silent,
     R"("thd_percent":null,"thd_db":null,"thdn_db":null,"thdn_band_hz":null,)"
     R"("noise_floor_dbc":null,"harmonics_counted":null,"harmonics":null,)"
     R"("generator_thd_percent":null,"generator_harmonics":null})",
     "            -        -        -         -"},
};

TEST(ResponseOutput, TheDistortionFollowsTheKeysAndColumnsFromBefore) {
  const std::string header = responseTableHeader(ResponseColumns::WithDistortion);
  EXPECT_EQ(header, responseTableHeader() + "  thd_percent   thd_db  thdn_db harmonics");
  for (const auto& c : DistortionCases) {
    SCOPED_TRACE(c.name);
    // This line ends in a brace, the longer one goes on with a comma at that position. With
    // {"a":1} before and {"a":1,"b":2} after, the first 6 characters are shared and the rest is
    // ,"b":2} with its own closing brace.
    const std::string before = responseJsonLine(c.point, 9);
    const std::string json = responseJsonLine(c.point, 9, ResponseColumns::WithDistortion);
    // The line from before, its closing brace replaced by the distortion's keys.
    ASSERT_EQ(json.substr(0, before.size() - 1) + "}", before);
    EXPECT_EQ(json.substr(before.size() - 1), "," + c.jsonTail);
    const std::string row = responseTableRow(c.point, ResponseColumns::WithDistortion);
    EXPECT_EQ(row, responseTableRow(c.point) + c.rowTail);
    // The tails are padded to the header's width, dashes included, or the columns would not line
    // up.
    EXPECT_EQ(row.size(), header.size());
  }
}

// The columns are fixed at orders 2 to 9 for the device and again for the generator, even when a
// point lists fewer. That makes 7 + 5 + 8 + 1 + 8 = 29 columns in each row.
TEST(ResponseOutput, CsvGivesEachOrderAColumnAfterTheColumnsFromBefore) {
  const std::string header =
      "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz,"
      "thd_percent,thd_db,thdn_db,harmonics_counted,noise_floor_dbc,"
      "h2_dbc,h3_dbc,h4_dbc,h5_dbc,h6_dbc,h7_dbc,h8_dbc,h9_dbc,generator_thd_percent,"
      "generator_h2_dbc,generator_h3_dbc,generator_h4_dbc,generator_h5_dbc,generator_h6_dbc,"
      "generator_h7_dbc,generator_h8_dbc,generator_h9_dbc\n";
  EXPECT_EQ(responseCsv({}, ResponseColumns::WithDistortion), header);
  // CleanNearNyquist lists the second order alone, without a level, so its h2 to h9 fields are all
  // empty, yet its count is 0. Silent has an empty count, as it has no distortion at all.
  EXPECT_EQ(responseCsv({Distorting, CleanNearNyquist, Silent}, ResponseColumns::WithDistortion),
            header +
                "3,999.9609375,-6.0206,-9.0309,-3.0103,-45.25,999.96094,"
                "1.005,-39.96,-39.9,2,-120.5,-40,-60,,,,,,,0.0562,,-65,,,,,,\n"
                "1,1000,,-23.5,,,1000,,,-85.5,0,-98.25,,,,,,,,,,,,,,,,,\n"
                "2,20,,,,,,,,,,,,,,,,,,,,,,,,,,,\n");
  // The columns from before are the same with or without the distortion.
  EXPECT_EQ(responseCsv({Distorting, CleanNearNyquist, Silent}),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz\n"
            "3,999.9609375,-6.0206,-9.0309,-3.0103,-45.25,999.96094\n"
            "1,1000,,-23.5,,,1000\n"
            "2,20,,,,,\n");
}

}  // namespace
