/*
 * Describes a driver's impedance twice, as polynomials in s and as a direct complex value, and
 * turns such polynomials behind a series resistor into a digital filter. dividerFilter() takes the
 * two coefficient lists, adds the resistor and hands both sides to bilinear(), which sums the
 * expansions bilinearTerm() makes. impedance() stays analog, so bilinearAnalogHz() gives the
 * frequency at which it equals the filter's device.
 */
#include "tools/virtual-generator/LoudspeakerModel.h"

#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t Order = 3;

// (1 - x)^k (1 + x)^(Order - k), coefficients of x^0 .. x^Order.
std::array<double, Order + 1> bilinearTerm(std::size_t k) {
  // Starts at the constant 1 and multiplies in one factor a round: k = 1 gives (1 - x)(1 + x)^2 =
  // 1 + x - x^2 - x^3.
  std::array<double, Order + 1> p{1.0, 0.0, 0.0, 0.0};
  for (std::size_t factor = 0; factor < Order; ++factor) {
    const double sign = factor < k ? -1.0 : 1.0;
    std::array<double, Order + 1> next{};
    for (std::size_t i = 0; i <= Order; ++i) {
      next[i] += p[i];
      if (i + 1 <= Order) {
        next[i + 1] += sign * p[i];
      }
    }
    p = next;
  }
  return p;
}

// A polynomial in s of degree up to Order as one in z^-1, multiplied by (1 + z^-1)^Order.
std::array<double, Order + 1> bilinear(const std::array<double, Order + 1>& sPoly, double k) {
  std::array<double, Order + 1> z{};
  double kPower = 1.0;
  for (std::size_t power = 0; power <= Order; ++power) {
    const auto term = bilinearTerm(power);
    for (std::size_t i = 0; i <= Order; ++i) {
      z[i] += sPoly[power] * kPower * term[i];
    }
    kPower *= k;
  }
  return z;
}

}  // namespace

std::array<double, 4> Loudspeaker::numerator() const {
  // (Re + s Le) D(s) + Res s / (ws Qms), D(s) = 1 + s / (ws Qms) + s^2 / ws^2.
  const double ws = 2.0 * std::numbers::pi * fsHz;
  // With the default driver this is 6.4 * 5 / 0.4 = 80 ohms.
  const double res = reOhms * qms / qes;
  const double d1 = 1.0 / (ws * qms);
  const double d2 = 1.0 / (ws * ws);
  return {reOhms, reOhms * d1 + leHenry + res * d1, reOhms * d2 + leHenry * d1, leHenry * d2};
}

std::array<double, 4> Loudspeaker::denominator() const {
  const double ws = 2.0 * std::numbers::pi * fsHz;
  return {1.0, 1.0 / (ws * qms), 1.0 / (ws * ws), 0.0};
}

std::complex<double> Loudspeaker::impedance(std::complex<double> s) const {
  const double ws = 2.0 * std::numbers::pi * fsHz;
  const double res = reOhms * qms / qes;
  const std::complex<double> motional =
      res * (s / (ws * qms)) / (s * s / (ws * ws) + s / (ws * qms) + 1.0);
  return reOhms + s * leHenry + motional;
}

double bilinearAnalogHz(double hz, double rateHz) {
  // At a quarter of the rate the tangent is 1: 12000 Hz at a rate of 48000 Hz maps to about 15279
  // Hz.
  return rateHz / std::numbers::pi * std::tan(std::numbers::pi * hz / rateHz);
}

DividerFilter dividerFilter(const std::array<double, 4>& zNumerator,
                            const std::array<double, 4>& zDenominator, double seriesOhms,
                            double rateHz) {
  // Vd / V = Z / (R + Z) = N / (N + R D).
  std::array<double, 4> sum{};
  for (std::size_t i = 0; i < sum.size(); ++i) {
    sum[i] = zNumerator[i] + seriesOhms * zDenominator[i];
  }
  const double k = 2.0 * rateHz;
  DividerFilter filter{bilinear(zNumerator, k), bilinear(sum, k)};
  // Copied first: the loop's first round turns a[0] into 1, and the later coefficients still need
  // the old value.
  const double a0 = filter.a[0];
  for (std::size_t i = 0; i < filter.a.size(); ++i) {
    filter.a[i] /= a0;
    filter.b[i] /= a0;
  }
  return filter;
}
