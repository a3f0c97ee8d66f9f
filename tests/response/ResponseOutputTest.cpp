#include "response/ResponseOutput.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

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

struct OutputCase {
  std::string name;
  ResponsePoint point;
  std::string json;
  std::string row;
};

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
    EXPECT_EQ(responseJsonLine(c.point, 9), c.json);
    EXPECT_EQ(responseTableRow(c.point), c.row);
    // The columns line up under the header.
    EXPECT_EQ(responseTableRow(c.point).size(), responseTableHeader().size());
  }
  EXPECT_EQ(responseTableHeader(),
            " step   frequency_hz  reference_dbfs   dut_dbfs   gain_db  phase_deg    measured_hz");
}

TEST(ResponseOutput, CsvHasAHeaderAndEmptyFieldsForWhatWasNotMeasured) {
  EXPECT_EQ(responseCsv({Measured, LevelOnly, Silent}),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz\n"
            "3,999.9609375,-6.0206,-9.0309,-3.0103,-45.25,999.96094\n"
            "1,1000,,-23.5,,,1000\n"
            "2,20,,,,,\n");
  EXPECT_EQ(responseCsv({}),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz\n");
}

}  // namespace
