#include "measure/HarmonicFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using Matrix = std::vector<std::vector<double>>;

// Gaussian elimination with partial pivoting. Over a block of a few periods or more the normal
// equations are close to diagonal (each term's energy, N/2, on it), so this is well conditioned.
std::vector<double> solve(Matrix a, std::vector<double> b) {
  const std::size_t size = b.size();
  for (std::size_t col = 0; col < size; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < size; ++row) {
      if (std::abs(a[row][col]) > std::abs(a[pivot][col])) {
        pivot = row;
      }
    }
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    if (a[col][col] == 0.0) {
      return std::vector<double>(size, 0.0);
    }
    for (std::size_t row = col + 1; row < size; ++row) {
      const double factor = a[row][col] / a[col][col];
      for (std::size_t k = col; k < size; ++k) {
        a[row][k] -= factor * a[col][k];
      }
      b[row] -= factor * b[col];
    }
  }
  std::vector<double> x(size, 0.0);
  for (std::size_t row = size; row-- > 0;) {
    double sum = b[row];
    for (std::size_t k = row + 1; k < size; ++k) {
      sum -= a[row][k] * x[k];
    }
    x[row] = sum / a[row][row];
  }
  return x;
}

// exp(i m theta) for m = 1 .. count, from exp(i theta) taken straight from the sample's angle
// (fundamentalTurns): a rotation carried from sample to sample would drift, powers of one exact
// value err by m ulps.
void powersOf(std::complex<double> unit, std::vector<std::complex<double>>& powers) {
  std::complex<double> power = unit;
  for (auto& slot : powers) {
    slot = power;
    power *= unit;
  }
}

}  // namespace

int highestOrderBelowNyquist(double cyclesPerSample, std::size_t frames, int maxOrder) {
  if (!(cyclesPerSample > 0.0) || frames == 0) {
    return 1;
  }
  const double limit = 0.5 - 1.0 / static_cast<double>(frames);
  int order = 1;
  while (order < maxOrder && (order + 1) * cyclesPerSample <= limit) {
    ++order;
  }
  return order;
}

std::vector<std::complex<double>> fundamentalTurns(std::size_t frames, double cyclesPerSample,
                                                   double origin) {
  const double omega = 2.0 * std::numbers::pi * cyclesPerSample;
  std::vector<std::complex<double>> turns(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const double angle = omega * (static_cast<double>(n) + origin);
    turns[n] = {std::cos(angle), std::sin(angle)};
  }
  return turns;
}

HarmonicFit fitHarmonics(std::span<const float> samples,
                         std::span<const std::complex<double>> turns, int highestOrder) {
  const auto orders = static_cast<std::size_t>(std::max(highestOrder, 1));
  // The normal equations need only the sums of cos(m theta) and sin(m theta) for m up to twice the
  // highest order (each product of two terms is half a sum and a difference of those), and the
  // samples' projection on each term: 2K complex products a sample for the powers, not the
  // (2K+1)^2 products of every pair of terms.
  std::vector<double> cosSum(2 * orders + 1, 0.0);
  std::vector<double> sinSum(2 * orders + 1, 0.0);
  std::vector<double> rhs(2 * orders + 1, 0.0);
  std::vector<std::complex<double>> powers(2 * orders);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    powersOf(turns[n], powers);
    const double x = samples[n];
    rhs[0] += x;
    for (std::size_t m = 1; m <= 2 * orders; ++m) {
      cosSum[m] += powers[m - 1].real();
      sinSum[m] += powers[m - 1].imag();
    }
    for (std::size_t k = 1; k <= orders; ++k) {
      rhs[2 * k - 1] += x * powers[k - 1].real();
      rhs[2 * k] += x * powers[k - 1].imag();
    }
  }
  cosSum[0] = static_cast<double>(samples.size());
  // sin(-m theta) = -sin(m theta).
  const auto sinOf = [&](long m) {
    return m < 0 ? -sinSum[static_cast<std::size_t>(-m)] : sinSum[static_cast<std::size_t>(m)];
  };
  const std::size_t size = 2 * orders + 1;
  Matrix normal(size, std::vector<double>(size, 0.0));
  normal[0][0] = cosSum[0];
  for (std::size_t k = 1; k <= orders; ++k) {
    normal[0][2 * k - 1] = normal[2 * k - 1][0] = cosSum[k];
    normal[0][2 * k] = normal[2 * k][0] = sinSum[k];
    for (std::size_t j = 1; j <= orders; ++j) {
      const std::size_t difference = j > k ? j - k : k - j;
      const auto kj = static_cast<long>(k) - static_cast<long>(j);
      // cos j cos k, sin j sin k, cos j sin k: halves of the sum and difference terms.
      normal[2 * j - 1][2 * k - 1] = 0.5 * (cosSum[difference] + cosSum[j + k]);
      normal[2 * j][2 * k] = 0.5 * (cosSum[difference] - cosSum[j + k]);
      normal[2 * j - 1][2 * k] = normal[2 * k][2 * j - 1] = 0.5 * (sinSum[j + k] + sinOf(kj));
    }
  }
  const std::vector<double> coef = solve(std::move(normal), std::move(rhs));
  HarmonicFit fit;
  fit.offset = coef[0];
  // a cos + b sin = Re((a - i b) exp(i theta)).
  for (std::size_t k = 1; k <= orders; ++k) {
    fit.phasors.emplace_back(coef[2 * k - 1], -coef[2 * k]);
  }
  const std::vector<double> residual = residualOf(samples, fit, turns, static_cast<int>(orders));
  double sum = 0.0;
  for (const double r : residual) {
    sum += r * r;
  }
  fit.residualRms = samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
  return fit;
}

std::vector<double> residualOf(std::span<const float> samples, const HarmonicFit& fit,
                               std::span<const std::complex<double>> turns, int upToOrder) {
  const auto orders =
      std::min(static_cast<std::size_t>(std::max(upToOrder, 0)), fit.phasors.size());
  std::vector<std::complex<double>> powers(orders);
  std::vector<double> residual(samples.size());
  for (std::size_t n = 0; n < samples.size(); ++n) {
    powersOf(turns[n], powers);
    double model = fit.offset;
    for (std::size_t k = 0; k < orders; ++k) {
      model += (fit.phasors[k] * powers[k]).real();
    }
    residual[n] = samples[n] - model;
  }
  return residual;
}
