/*
 * Checks the line of text that describes the measured step nearest to a frequency. Points are
 * built by hand and given to responseReadoutAt with a language and its decimal mark, and the whole
 * returned text is compared, so a part too many fails as surely as a part missing. The cases cover
 * which step is chosen, what is left out when a value is absent, and the distortion part.
 */
#include "win32-response/ResponseReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "win32-response/WideUtf8.h"

namespace {

const WindowTexts English{WindowLanguage::English, L"."};
const WindowTexts French{WindowLanguage::French, L","};

// The English read-out, UTF-8.
std::string readoutAt(const std::vector<ResponsePoint>& points, double hz) {
  return win32::Utf8FromWide(responseReadoutAt(English, points, hz));
}

// The reference level is worked back from the other two, so that gain stays level minus reference:
// -9.0103 and -3.0103 give -6.
ResponsePoint measured(std::size_t step, double hz, double gain, double phase, double level) {
  return ResponsePoint{step, hz, level - gain, level, gain, phase, hz};
}

// The values of a first-order low-pass with its corner at 1 kHz: -3.01 dB and -45 degrees there.
const std::vector<ResponsePoint> ThreeDecades = {
    measured(1, 100.0, -0.043, -5.71, -6.04),
    measured(2, 1000.0, -3.0103, -45.0, -9.0103),
    measured(3, 10000.0, -20.043, -84.29, -26.04),
};

struct Case {
  const char* name;
  std::vector<ResponsePoint> points;
  double hz;
  std::string readout;
};

TEST(ResponseReadout, SaysTheNearestStepOnTheLogarithmicAxis) {
  ResponsePoint levelOnly{1, 100.0, std::nullopt, -20.0, std::nullopt, std::nullopt, 100.0};
  // Minus infinity is the level of a zero amplitude; the read-out leaves it out instead of
  // printing it.
  ResponsePoint silent{2,
                       200.0,
                       -6.0,
                       -std::numeric_limits<double>::infinity(),
                       std::nullopt,
                       std::nullopt,
                       std::nullopt};
  // On a logarithmic axis the border between two steps is their geometric mean: about 316 Hz
  // between the first two, 3162 Hz between the last two. So 900 Hz goes to step 2 and 3300 Hz to
  // step 3. Zero and nan have no place on that axis and give an empty text.
  const Case cases[] = {
      {"below the first step", ThreeDecades, 20.0,
       "Step 1: 100.000 Hz, gain -0.043 dB, phase -5.71\u00b0, level -6.04 dBFS"},
      // Nearer 10 kHz than 1 kHz by ratio, nearer 1 kHz by difference.
      {"between two decades", ThreeDecades, 3300.0,
       "Step 3: 10000.000 Hz, gain -20.043 dB, phase -84.29\u00b0, level -26.04 dBFS"},
      {"just below the middle one", ThreeDecades, 900.0,
       "Step 2: 1000.000 Hz, gain -3.010 dB, phase -45.00\u00b0, level -9.01 dBFS"},
      {"without a reference", {levelOnly}, 100.0, "Step 1: 100.000 Hz, level -20.00 dBFS"},
      {"digital silence has no level", {silent}, 200.0, "Step 2: 200.000 Hz"},
      {"nothing measured", {}, 1000.0, ""},
      {"no frequency", ThreeDecades, 0.0, ""},
      {"not a number", ThreeDecades, std::nan(""), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readoutAt(c.points, c.hz), c.readout);
  }
}

TEST(ResponseReadout, GivesTheDevicesThdAndHowManyHarmonicsCount) {
  ResponsePoint point = measured(4, 2000.0, -6.0, -60.0, -12.0);
  Distortion distortion;
  // The "2 of 8" expected below takes its 8 from the size of this list; the harmonics themselves
  // stay at their defaults.
  distortion.device.harmonics.resize(8);
  distortion.device.counted = 2;
  distortion.device.thdPercent = 1.23456;
  point.distortion = distortion;
  EXPECT_EQ(
      readoutAt({point}, 2000.0),
      "Step 4: 2000.000 Hz, gain -6.000 dB, phase -60.00\u00b0, level -12.00 dBFS, THD 1.2346 "
      "% (2 of 8 harmonics)");
  point.distortion->device.thdPercent.reset();
  point.distortion->device.counted = 0;
  EXPECT_EQ(readoutAt({point}, 2000.0),
            "Step 4: 2000.000 Hz, gain -6.000 dB, phase -60.00\u00b0, level -12.00 dBFS, no "
            "harmonic above the noise");
}

// In French, the Qt window's French words and the decimal comma.
TEST(ResponseReadout, SpeaksFrenchWithTheDecimalComma) {
  ResponsePoint point = measured(4, 2000.0, -6.0, -60.0, -12.0);
  Distortion distortion;
  distortion.device.harmonics.resize(8);
  distortion.device.counted = 2;
  distortion.device.thdPercent = 1.23456;
  point.distortion = distortion;
  EXPECT_EQ(responseReadoutAt(French, {point}, 2000.0),
            L"Point 4 : 2000,000 Hz, gain -6,000 dB, phase -60,00\u00b0, niveau -12,00 dBFS, DHT "
            L"1,2346 % (2 harmoniques sur 8)");
  point.distortion->device.thdPercent.reset();
  EXPECT_EQ(responseReadoutAt(French, {point}, 2000.0),
            L"Point 4 : 2000,000 Hz, gain -6,000 dB, phase -60,00\u00b0, niveau -12,00 dBFS, "
            L"aucune harmonique au-dessus du bruit");
}

}  // namespace
