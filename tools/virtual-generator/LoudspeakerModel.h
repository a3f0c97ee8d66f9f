// A loudspeaker's electrical impedance, the standard lumped model of a driver in free air: the
// voice coil's resistance Re and inductance Le in series with the motional impedance, which is a
// parallel resonant circuit at the driver's resonance fs:
//   Z(s) = Re + s Le + Res (s / (ws Qms)) / (s^2 / ws^2 + s / (ws Qms) + 1),
//   ws = 2 pi fs, Res = Re Qms / Qes,
// the parallel circuit's resistance Res, inductance Lces = Re / (ws Qes) and capacitance
// Cmes = Qes / (ws Re). At fs the motional part is Res alone: |Z(fs)| = Re + Res, phase 0 (but
// for Le's small share); far below and above it Z tends to Re + s Le.
//
// As a digital device (the bench's divider, SeriesDivider) it is the bilinear transform of the
// analog circuit, s = 2 rate (1 - z^-1) / (1 + z^-1), which maps the audio band's frequency f onto
// the analog fa = (rate / pi) tan(pi f / rate): the digital device's impedance at f is exactly
// Z(j 2 pi fa), the same at low frequencies and larger towards half the sample rate.
#pragma once

#include <array>
#include <complex>

struct Loudspeaker {
  double reOhms = 6.4;
  double leHenry = 0.5e-3;
  double fsHz = 40.0;
  double qms = 5.0;
  double qes = 0.4;
  // Z(s) as the ratio of two polynomials in s, lowest power first: numerator of degree 3,
  // denominator of degree 2 (the motional circuit's).
  std::array<double, 4> numerator() const;
  std::array<double, 4> denominator() const;
  std::complex<double> impedance(std::complex<double> s) const;
};

// The analog frequency at which a bilinear transform at rateHz takes its value at hz.
double bilinearAnalogHz(double hz, double rateHz);

// A device of impedance numerator(s) / denominator(s) behind a series resistor of seriesOhms,
// fed at the resistor's far side: the voltage across the device over the voltage fed, as a digital
// filter of order 3 (lowest power of z^-1 first, a[0] = 1) by the bilinear transform.
struct DividerFilter {
  std::array<double, 4> b;
  std::array<double, 4> a;
};
DividerFilter dividerFilter(const std::array<double, 4>& zNumerator,
                            const std::array<double, 4>& zDenominator, double seriesOhms,
                            double rateHz);
