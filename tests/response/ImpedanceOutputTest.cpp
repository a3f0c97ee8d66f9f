/*
 * Checks how a step's impedance is written as a table row, a JSON line, a CSV and a ZMA text. Four
 * sample points cover a measured value, an open and a shorted connection, and a step with no
 * impedance at all; one table of cases runs them through the first three formats. The columns
 * appear only when asked for, and the ZMA keeps just the steps that have numbers.
 */
#include "response/ImpedanceOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "response/ResponseOutput.h"

namespace {

constexpr ResponseColumns WithImpedance{.impedance = true};

ResponsePoint withImpedance(std::size_t step, double hz, std::optional<Impedance> z) {
  // The fixed levels agree with the gain: -9.0309 + 6.0206 = -3.0103 dB. The frequency asked for
  // also stands as the measured one.
  ResponsePoint point{step, hz, -6.0206, -9.0309, -3.0103, 10.5, hz};
  point.impedance = z;
  return point;
}

// More digits than the table shows, so that rounding is visible: JSON and CSV keep 6.8811234567,
// the table prints 6.8811.
const ResponsePoint Inductive =
    withImpedance(1, 999.9609375, Impedance{ImpedanceVerdict::Measured, 6.8811234567, 21.4357});
const ResponsePoint Open = withImpedance(2, 2000.0, Impedance{ImpedanceVerdict::Open, {}, {}});
const ResponsePoint Shorted = withImpedance(3, 20.0, Impedance{ImpedanceVerdict::Short, {}, {}});
// A step measured without the impedance (none asked, or the reference failed it).
const ResponsePoint Without = withImpedance(4, 40.0, std::nullopt);

struct Case {
  std::string name;
  ResponsePoint point;
  std::string json;   // the keys after the others
  std::string cells;  // the table's last two columns
  std::string csv;    // the CSV's last three fields
};

// Without a number the table puts the verdict in the ohm column and a dash under the degrees, JSON
// writes null and the CSV leaves the field empty. The points are copied while statics are being
// initialized, so they must stay defined above this list.
const std::vector<Case> Cases = {
    {"Measured", Inductive,
     R"("impedance_ohm":6.8811234567,"impedance_deg":21.4357,"impedance_verdict":"measured"})",
     "        6.8811        21.436", "6.8811234567,21.4357,measured"},
    {"Open", Open, R"("impedance_ohm":null,"impedance_deg":null,"impedance_verdict":"open"})",
     "          open             -", ",,open"},
    {"Short", Shorted, R"("impedance_ohm":null,"impedance_deg":null,"impedance_verdict":"short"})",
     "         short             -", ",,short"},
    {"NotMeasured", Without,
     R"("impedance_ohm":null,"impedance_deg":null,"impedance_verdict":null})",
     "             -             -", ",,"},
};

TEST(ImpedanceOutput, EachStepsImpedanceComesLastInTheTableJsonAndCsv) {
  const std::string header = responseTableHeader(WithImpedance);
  EXPECT_TRUE(header.ends_with("  impedance_ohm impedance_deg")) << header;
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const std::string json = responseJsonLine(c.point, 4, WithImpedance);
    // The expected text includes the closing brace, which pins the three keys to the end of the
    // object.
    EXPECT_TRUE(json.ends_with("," + c.json)) << json;
    EXPECT_LT(json.find("\"measured_hz\":"), json.find("\"impedance_ohm\":")) << json;
    const std::string row = responseTableRow(c.point, WithImpedance);
    EXPECT_TRUE(row.ends_with(c.cells)) << row;
    // Equal lengths keep the columns aligned under their headings, with words and dashes as well
    // as with numbers.
    EXPECT_EQ(row.size(), header.size());
    const std::string csv = responseCsv({c.point}, WithImpedance);
    EXPECT_TRUE(csv.ends_with("," + c.csv + "\n")) << csv;
    EXPECT_TRUE(csv.starts_with(
        "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz,impedance_ohm,"
        "impedance_deg,impedance_verdict\n"))
        << csv;
  }
  // Hidden, nothing of it.
  EXPECT_EQ(responseJsonLine(Inductive, 4).find("impedance"), std::string::npos);
  EXPECT_EQ(responseTableHeader().find("impedance"), std::string::npos);
  EXPECT_EQ(responseCsv({Inductive}).find("impedance"), std::string::npos);
}

TEST(ImpedanceOutput, TheZmaHasALineAStepWithANumberAndNoHeader) {
  // Frequency and degrees get three decimals and the ohms six, so 999.9609375 Hz becomes 999.961.
  // The open, shorted and unmeasured steps leave no line, not even an empty one.
  EXPECT_EQ(impedanceZma({Inductive, Open, Shorted, Without,
                          withImpedance(5, 19999.966025352478,
                                        Impedance{ImpedanceVerdict::Measured, 179.2399, -87.95})}),
            "999.961 6.881123 21.436\n"
            "19999.966 179.239900 -87.950\n");
  EXPECT_EQ(impedanceZma({Open, Shorted}), "");
  EXPECT_EQ(impedanceZma({}), "");
}

}  // namespace
