#include "tools/virtual-generator/LoudspeakerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

using Complex = std::complex<double>;

// The eight-ohm driver of the bench: Re 6.4 ohm, Le 0.5 mH, fs 40 Hz, Qms 5, Qes 0.4.
const Loudspeaker Driver{6.4, 0.5e-3, 40.0, 5.0, 0.4};

Complex jw(double hz) {
  return {0.0, 2.0 * std::numbers::pi * hz};
}

// The same circuit written as its parts: the voice coil in series with a parallel R, L and C.
Complex byItsParts(const Loudspeaker& d, Complex s) {
  const double ws = 2.0 * std::numbers::pi * d.fsHz;
  const double res = d.reOhms * d.qms / d.qes;
  const double lces = d.reOhms / (ws * d.qes);
  const double cmes = d.qes / (ws * d.reOhms);
  return d.reOhms + s * d.leHenry + 1.0 / (1.0 / res + 1.0 / (s * lces) + s * cmes);
}

Complex ofPolynomials(const Loudspeaker& d, Complex s) {
  const auto n = d.numerator();
  const auto m = d.denominator();
  Complex num = 0.0;
  Complex den = 0.0;
  Complex power = 1.0;
  for (std::size_t i = 0; i < n.size(); ++i) {
    num += n[i] * power;
    den += m[i] * power;
    power *= s;
  }
  return num / den;
}

TEST(LoudspeakerModel, AtResonanceTheMotionalPartIsItsResistanceAlone) {
  const Complex z = Driver.impedance(jw(40.0));
  // Re + Res = 6.4 + 6.4 x 5 / 0.4 = 86.4 ohms, and the coil's 2 pi 40 x 0.5 mH in quadrature.
  EXPECT_NEAR(z.real(), 86.4, 1e-9);
  EXPECT_NEAR(z.imag(), 2.0 * std::numbers::pi * 40.0 * 0.5e-3, 1e-9);
}

TEST(LoudspeakerModel, FarFromResonanceItIsTheVoiceCoil) {
  // Near 0 Hz the coil's resistance, and the coil's and the motional circuit's inductances
  // (Lces = Re / (ws Qes)) in series; at 20 kHz the motional part is a few tenths of an ohm.
  const Complex low = Driver.impedance(jw(0.001));
  const double lces = 6.4 / (2.0 * std::numbers::pi * 40.0 * 0.4);
  EXPECT_NEAR(low.real(), 6.4, 1e-6);
  EXPECT_NEAR(low.imag(), 2.0 * std::numbers::pi * 0.001 * (0.5e-3 + lces), 1e-8);
  const Complex high = Driver.impedance(jw(20000.0));
  EXPECT_NEAR(high.imag(), 2.0 * std::numbers::pi * 20000.0 * 0.5e-3, 0.1);
  EXPECT_NEAR(high.real(), 6.4, 0.01);
}

TEST(LoudspeakerModel, ThePolynomialsAndThePartsAreTheSameCircuit) {
  for (const Loudspeaker& d : {Driver, Loudspeaker{3.2, 0.05e-3, 80.0, 2.0, 0.9},
                               Loudspeaker{7.0, 0.0, 25.0, 10.0, 0.25}}) {
    for (const double hz : {1.0, 20.0, 39.0, 40.0, 41.0, 300.0, 1000.0, 20000.0}) {
      SCOPED_TRACE(hz);
      const Complex expected = byItsParts(d, jw(hz));
      EXPECT_LT(std::abs(d.impedance(jw(hz)) - expected), 1e-9 * std::abs(expected));
      EXPECT_LT(std::abs(ofPolynomials(d, jw(hz)) - expected), 1e-9 * std::abs(expected));
    }
  }
}

TEST(LoudspeakerModel, TheBilinearTransformsFrequencyMap) {
  EXPECT_NEAR(bilinearAnalogHz(12000.0, 48000.0), 48000.0 / std::numbers::pi, 1e-6);
  EXPECT_NEAR(bilinearAnalogHz(40.0, 48000.0), 40.0, 1e-4);
  EXPECT_GT(bilinearAnalogHz(20000.0, 48000.0), 50000.0);
}

// The filter's value on the unit circle is the analog divider's at the mapped frequency.
TEST(LoudspeakerModel, TheDividerFilterIsTheAnalogDividerAtTheMappedFrequency) {
  constexpr double Rate = 48000.0;
  constexpr double SeriesOhms = 10.0;
  const DividerFilter f = dividerFilter(Driver.numerator(), Driver.denominator(), SeriesOhms, Rate);
  EXPECT_EQ(f.a[0], 1.0);
  for (const double hz : {5.0, 20.0, 40.0, 300.0, 1000.0, 10000.0, 20000.0, 23900.0}) {
    SCOPED_TRACE(hz);
    const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / Rate);
    Complex num = 0.0;
    Complex den = 0.0;
    Complex power = 1.0;
    for (std::size_t i = 0; i < f.b.size(); ++i) {
      num += f.b[i] * power;
      den += f.a[i] * power;
      power *= z1;
    }
    const Complex z = Driver.impedance(jw(bilinearAnalogHz(hz, Rate)));
    const Complex expected = z / (SeriesOhms + z);
    EXPECT_LT(std::abs(num / den - expected), 1e-9);
  }
}

}  // namespace
