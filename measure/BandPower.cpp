#include "measure/BandPower.h"

#include <bit>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// In place, iterative radix 2; data.size() is a power of two.
void fft(std::vector<std::complex<double>>& data) {
  const std::size_t size = data.size();
  for (std::size_t i = 1, j = 0; i < size; ++i) {
    std::size_t bit = size >> 1;
    for (; (j & bit) != 0; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    if (i < j) {
      std::swap(data[i], data[j]);
    }
  }
  // Each twiddle straight from its angle: a product carried along the table would drift.
  std::vector<std::complex<double>> twiddles(size / 2);
  for (std::size_t k = 0; k < twiddles.size(); ++k) {
    twiddles[k] = std::polar(
        1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size));
  }
  for (std::size_t length = 2; length <= size; length <<= 1) {
    const std::size_t stride = size / length;
    for (std::size_t start = 0; start < size; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> even = data[start + k];
        const std::complex<double> odd = data[start + k + length / 2] * twiddles[k * stride];
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
      }
    }
  }
}

}  // namespace

double bandPower(std::span<const double> samples, double lowCyclesPerSample,
                 double highCyclesPerSample) {
  if (samples.empty()) {
    return 0.0;
  }
  const std::size_t size = std::bit_ceil(samples.size());
  std::vector<std::complex<double>> spectrum(size);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    spectrum[n] = samples[n];
  }
  fft(spectrum);
  // Bin k is k / size cycles a sample; a real block's spectrum is mirrored about half the rate,
  // so each bin strictly between 0 and half the rate counts twice (its mirror), those two once.
  double energy = 0.0;
  for (std::size_t k = 0; k <= size / 2; ++k) {
    const double cycles = static_cast<double>(k) / static_cast<double>(size);
    if (cycles < lowCyclesPerSample || cycles > highCyclesPerSample) {
      continue;
    }
    const bool mirrored = k != 0 && k != size / 2;
    energy += std::norm(spectrum[k]) * (mirrored ? 2.0 : 1.0);
  }
  // Parseval: the bins' energy is size times the samples' sum of squares.
  return energy / (static_cast<double>(size) * static_cast<double>(samples.size()));
}
