#include "measure/ToneFit.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Gaussian elimination with partial pivoting; the normal equations are symmetric and, for any
// frequency away from 0 and the Nyquist frequency, well conditioned.
Vector3 solve(Matrix3 a, Vector3 b) {
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int row = col + 1; row < 3; ++row) {
      if (std::abs(a[row][col]) > std::abs(a[pivot][col])) {
        pivot = row;
      }
    }
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    if (a[col][col] == 0.0) {
      return {0.0, 0.0, 0.0};
    }
    for (int row = col + 1; row < 3; ++row) {
      const double factor = a[row][col] / a[col][col];
      for (int k = col; k < 3; ++k) {
        a[row][k] -= factor * a[col][k];
      }
      b[row] -= factor * b[col];
    }
  }
  Vector3 x{};
  for (int row = 2; row >= 0; --row) {
    double sum = b[row];
    for (int k = row + 1; k < 3; ++k) {
      sum -= a[row][k] * x[k];
    }
    x[row] = sum / a[row][row];
  }
  return x;
}

}  // namespace

ToneFit fitTone(std::span<const float> samples, double cyclesPerSample, double origin) {
  const double omega = 2.0 * std::numbers::pi * cyclesPerSample;
  // The basis is evaluated directly at each sample: a rotating recurrence would be faster but
  // drifts, and a step's few thousand samples cost microseconds either way.
  Matrix3 normal{};
  Vector3 rhs{};
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double angle = omega * (static_cast<double>(n) + origin);
    const Vector3 basis{std::cos(angle), std::sin(angle), 1.0};
    const double x = samples[n];
    for (int i = 0; i < 3; ++i) {
      rhs[i] += basis[i] * x;
      for (int j = 0; j < 3; ++j) {
        normal[i][j] += basis[i] * basis[j];
      }
    }
  }
  const Vector3 coef = solve(normal, rhs);
  ToneFit fit;
  fit.amplitude = std::hypot(coef[0], coef[1]);
  // a cos + b sin = A cos(angle + phase) with a = A cos(phase), b = -A sin(phase).
  fit.phaseRad = std::atan2(-coef[1], coef[0]);
  fit.offset = coef[2];
  double residual = 0.0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double angle = omega * (static_cast<double>(n) + origin);
    const double error =
        samples[n] - (coef[0] * std::cos(angle) + coef[1] * std::sin(angle) + coef[2]);
    residual += error * error;
  }
  fit.residualRms =
      samples.empty() ? 0.0 : std::sqrt(residual / static_cast<double>(samples.size()));
  return fit;
}
