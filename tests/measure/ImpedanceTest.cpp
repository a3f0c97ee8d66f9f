/*
 * Feeds known impedances through a model of a voltage divider and checks that impedanceOf and
 * analyseImpedance recover them. deviceVoltage turns an impedance into the phasor across the
 * device; it goes to impedanceOf directly or, by way of capture, becomes two noisy sample blocks
 * for analyseImpedance. The tables cover exact phasors, the limits at which the result turns Open
 * or Short, and captures at several frequencies and noise levels. Ohms and degrees exist for a
 * Measured verdict alone, so the tests assert the verdict before they read them.
 */
#include "measure/Impedance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "measure/WholePeriods.h"
#include "tests/measure/SyntheticCapture.h"

namespace {

using Complex = std::complex<double>;

constexpr double Rate = 48000.0;
constexpr double SeriesOhms = 10.0;

double degreesOf(Complex z) {
  return std::arg(z) * 180.0 / std::numbers::pi;
}

// What the device's input carries for a device of impedance z behind the series resistor.
Complex deviceVoltage(Complex reference, Complex z) {
  // The current is reference / (SeriesOhms + z), and the device's share of the voltage is z times
  // that. For z = 8 and a reference of 0.5 it is 0.5 * 8 / 18 = 0.2222. The resistor keeps 0.2778,
  // and 10 * 0.2222 / 0.2778 gives the 8 ohms back.
  return reference * z / (SeriesOhms + z);
}

struct ExactCase {
  std::string name;
  Complex reference;  // the generator's side of the resistor
  Complex z;
};

// Exact phasors, no noise: the division must give z back to rounding.
const std::vector<ExactCase> ExactCases = {
    {"EightOhmResistor", Complex(0.5, 0.0), Complex(8.0, 0.0)},
    {"VoiceCoilInductance", Complex(0.5, 0.0), Complex(6.4, 62.8)},
    {"CapacitiveBelowAResonance", Complex(0.3, 0.1), Complex(12.0, -20.0)},
    {"ReferencePhaseDoesNotMatter", std::polar(0.5, 2.5), Complex(6.4, 3.0)},
    {"TenthOfTheResistor", Complex(0.5, 0.0), Complex(1.0, 0.5)},
    {"FiveHundredTimesTheResistor", Complex(0.5, 0.0), Complex(5000.0, 0.0)},
    {"NearlyPureInductor", Complex(0.5, 0.0), Complex(0.01, 100.0)},
    {"NegativeResistanceOfAnActiveLoad", Complex(0.5, 0.0), Complex(-4.0, 1.0)},
};

TEST(Impedance, TheDividerGivesTheDevicesImpedanceBack) {
  for (const ExactCase& c : ExactCases) {
    SCOPED_TRACE(c.name);
    // Noise peaks of 1e-9 are far below each device voltage and each resistor voltage in the
    // table, so no case can fall to Open or Short.
    const Impedance got =
        impedanceOf(c.reference, deviceVoltage(c.reference, c.z), 1e-9, 1e-9, SeriesOhms);
    ASSERT_EQ(got.verdict, ImpedanceVerdict::Measured);
    ASSERT_TRUE(got.ohms && got.degrees);
    // The tolerance is relative because the cases run from about 1 to 5000 ohms; the angle needs
    // no such scaling.
    EXPECT_NEAR(*got.ohms, std::abs(c.z), 1e-9 * std::abs(c.z));
    EXPECT_NEAR(*got.degrees, degreesOf(c.z), 1e-9);
  }
}

struct VerdictCase {
  std::string name;
  Complex device;  // against a reference of 0.5 at 0 degrees
  double deviceNoisePeak;
  ImpedanceVerdict verdict;
};

const Complex Reference(0.5, 0.0);
constexpr double ReferenceNoise = 1e-7;

// Open depends on the voltage left across the resistor. At 2000 times its value that is 0.5 / 2001
// = 0.00025 and the verdict is Open; at 900 times it is 0.5 / 901 = 0.00055 and still measured. At
// 200 times it is 0.0025, Open here because the noise peak is 0.001. Short depends on the device's
// own voltage: 2.2e-6 against a noise peak of 1e-6 is still Short, and so is NaN.
const std::vector<VerdictCase> VerdictCases = {
    {"NothingConnected", Reference, 1e-7, ImpedanceVerdict::Open},
    {"TwoThousandTimesTheResistor", deviceVoltage(Reference, 2000.0 * SeriesOhms), 1e-7,
     ImpedanceVerdict::Open},
    {"NineHundredTimesTheResistorIsMeasured", deviceVoltage(Reference, 900.0 * SeriesOhms), 1e-7,
     ImpedanceVerdict::Measured},
    // A tenth of the resistor's voltage within the noise: the current cannot be told from none.
    {"CurrentWithinTheNoise", deviceVoltage(Reference, 200.0 * SeriesOhms), 1e-3,
     ImpedanceVerdict::Open},
    {"DigitalSilence", Complex(0.0, 0.0), 0.0, ImpedanceVerdict::Short},
    {"BelowTheNoise", Complex(2e-6, 1e-6), 1e-6, ImpedanceVerdict::Short},
    {"WellAboveTheNoiseIsMeasured", deviceVoltage(Reference, 0.01), 1e-7,
     ImpedanceVerdict::Measured},
    {"NotANumber", Complex(std::nan(""), 0.0), 1e-7, ImpedanceVerdict::Short},
};

TEST(Impedance, AnOpenOrAShortedDeviceGivesItsVerdictAndNoNumber) {
  for (const VerdictCase& c : VerdictCases) {
    SCOPED_TRACE(c.name);
    const Impedance got =
        impedanceOf(Reference, c.device, ReferenceNoise, c.deviceNoisePeak, SeriesOhms);
    EXPECT_EQ(got.verdict, c.verdict);
    // Both numbers must be absent with Open and Short, so a caller cannot take a meaningless
    // quotient for a reading.
    EXPECT_EQ(got.ohms.has_value(), c.verdict == ImpedanceVerdict::Measured);
    EXPECT_EQ(got.degrees.has_value(), c.verdict == ImpedanceVerdict::Measured);
  }
}

// Captured inputs: the reference at -6 dBFS and the device's voltage for z, each with white
// noise at snrDb below the reference's level.
struct Bench {
  std::vector<float> reference;
  std::vector<float> device;
};

Bench capture(Complex z, double hz, double noiseDbfs, unsigned seed) {
  // The length comes from hz, so hz must have a period; value() is taken without a check. At 40 Hz
  // a period is 1200 frames, and four of them fill the minimum of 4800.
  const std::size_t frames = wholePeriodFrames(hz, Rate, 4800).value();
  const Complex reference = std::polar(0.5, 0.3);
  const Complex device = deviceVoltage(reference, z);
  const double referenceDbfs = 20.0 * std::log10(std::abs(reference));
  // The signal-to-noise ratio is the tone's level less the noise's, so the noise lands at
  // noiseDbfs: -6.02 - (-100) = 93.98 dB. The DC offsets, 0.01 here and -0.02 on the device, must
  // not disturb the result.
  const SyntheticTone ref{referenceDbfs, degreesOf(reference), hz, 0.01, referenceDbfs - noiseDbfs};
  Bench bench{synthesize(ref, Rate, frames, seed), {}};
  // The device's noise is its input's own, at the same level whatever the device.
  const double deviceDbfs = std::abs(device) > 0.0 ? 20.0 * std::log10(std::abs(device)) : -300.0;
  // For a zero voltage the level is set to -300 dBFS, as the logarithm would be minus infinity.
  // With noise at -80 the ratio becomes -220 dB, which still yields the same noise RMS of 7.1e-5
  // as on the reference.
  const SyntheticTone dut{deviceDbfs, degreesOf(device), hz, -0.02, deviceDbfs - noiseDbfs};
  // A different seed keeps the two noises independent. With the same one they would be equal and
  // would cancel in the difference between the inputs.
  bench.device = synthesize(dut, Rate, frames, seed + 1);
  return bench;
}

struct CaptureCase {
  std::string name;
  Complex z;
  double hz;
  double noiseDbfs;
  double ohmsTolerancePercent;
  double degreesTolerance;
};

const std::vector<CaptureCase> CaptureCases = {
    {"VoiceCoilAtOneKilohertz", Complex(6.5, 3.1), 1000.0, -100.0, 0.01, 0.01},
    {"ResonancePeakAtForty", Complex(86.0, 0.0), 40.0, -100.0, 0.01, 0.01},
    {"InductiveAtTwentyKilohertz", Complex(8.0, 62.8), 20000.0, -100.0, 0.01, 0.01},
    {"ResonancePeakAtEightyDbfsNoise", Complex(86.0, 0.0), 40.0, -80.0, 0.1, 0.1},
    {"LowImpedanceAtEightyDbfsNoise", Complex(0.5, -0.2), 300.0, -80.0, 0.1, 0.1},
};

TEST(Impedance, CapturesThroughTheResistorGiveTheImpedanceWithinTolerance) {
  for (const CaptureCase& c : CaptureCases) {
    for (const ReferenceInput side : {ReferenceInput::Left, ReferenceInput::Right}) {
      SCOPED_TRACE(c.name +
                   (side == ReferenceInput::Left ? " reference left" : " reference right"));
      const Bench bench = capture(c.z, c.hz, c.noiseDbfs, 7);
      // The blocks swap places along with side, so both wirings must give the same impedance and
      // not its inverse ratio.
      const auto& left = side == ReferenceInput::Left ? bench.reference : bench.device;
      const auto& right = side == ReferenceInput::Left ? bench.device : bench.reference;
      const Impedance got = analyseImpedance(left, right, side, c.hz, Rate, SeriesOhms);
      ASSERT_EQ(got.verdict, ImpedanceVerdict::Measured);
      std::printf("%-32s |Z| %10.5f (exact %10.5f)  %8.4f deg (exact %8.4f)\n", c.name.c_str(),
                  *got.ohms, std::abs(c.z), *got.degrees, degreesOf(c.z));
      EXPECT_NEAR(*got.ohms, std::abs(c.z), c.ohmsTolerancePercent / 100.0 * std::abs(c.z));
      EXPECT_NEAR(*got.degrees, degreesOf(c.z), c.degreesTolerance);
    }
  }
}

// The 1e12 ohm device leaves 5e-12 across the resistor, far below the noise RMS of 7.1e-5.
TEST(Impedance, CapturedOpenAndShortGiveTheirVerdicts) {
  // Open: the device's input carries the reference with its own noise at -80 dBFS.
  const Bench open = capture(Complex(1e12, 0.0), 1000.0, -80.0, 11);
  EXPECT_EQ(
      analyseImpedance(open.reference, open.device, ReferenceInput::Left, 1000.0, Rate, SeriesOhms)
          .verdict,
      ImpedanceVerdict::Open);
  // Shorted: the device's input carries its noise alone.
  const Bench shorted = capture(Complex(0.0, 0.0), 1000.0, -80.0, 13);
  EXPECT_EQ(analyseImpedance(shorted.reference, shorted.device, ReferenceInput::Left, 1000.0, Rate,
                             SeriesOhms)
                .verdict,
            ImpedanceVerdict::Short);
  // A hundredth of an ohm stands far above that noise: a number, not a verdict.
  const Bench low = capture(Complex(0.01, 0.0), 1000.0, -80.0, 17);
  const Impedance lowGot =
      analyseImpedance(low.reference, low.device, ReferenceInput::Left, 1000.0, Rate, SeriesOhms);
  ASSERT_EQ(lowGot.verdict, ImpedanceVerdict::Measured);
  // The device's voltage is 0.5 * 0.01 / 10.01 = 5e-4, about seven times the noise RMS. The
  // tolerance is a tenth of the value, wider than in the table above.
  EXPECT_NEAR(*lowGot.ohms, 0.01, 0.001);
}

}  // namespace
