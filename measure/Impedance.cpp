/*
 * Fits one tone in each of the two inputs and turns the pair of phasors into an impedance or a
 * verdict. analyseImpedance picks the inputs and fits both at the same frequency; impedanceOf then
 * tests for Short before Open, and divides only once both tests are passed.
 */
#include "measure/Impedance.h"

#include <cmath>
#include <numbers>

#include "measure/ToneFit.h"

namespace {

double fromDb(double db) {
  return std::pow(10.0, db / 20.0);
}

struct Phasor {
  std::complex<double> value;
  double noisePeak = 0.0;
};

Phasor phasorOf(std::span<const float> samples, double cyclesPerSample) {
  const ToneFit fit = fitTone(samples, cyclesPerSample);
  const double frames = static_cast<double>(samples.empty() ? 1 : samples.size());
  // An empty block counts as one frame, so the square root never divides by zero; its amplitude of
  // 0 then ends as Short.
  return {std::polar(fit.amplitude, fit.phaseRad), 2.0 * fit.residualRms / std::sqrt(frames)};
}

}  // namespace

Impedance impedanceOf(std::complex<double> reference, std::complex<double> device,
                      double referenceNoisePeak, double deviceNoisePeak, double seriesOhms) {
  const double above = fromDb(ImpedanceOverNoiseDb);
  Impedance impedance;
  // The negated comparison also sends NaN and digital silence (0 against 0) to Short.
  if (!(std::abs(device) > deviceNoisePeak * above)) {
    impedance.verdict = ImpedanceVerdict::Short;
    return impedance;
  }
  // The resistor's voltage: what tells the current. Its noise is both inputs'.
  const std::complex<double> across = reference - device;
  const double acrossNoise = std::hypot(referenceNoisePeak, deviceNoisePeak);
  // A zero difference always lands here, so the division below has a non-zero divisor.
  if (!(std::abs(across) > acrossNoise * above) ||
      !(std::abs(device) < OpenOverSeries * std::abs(across))) {
    impedance.verdict = ImpedanceVerdict::Open;
    return impedance;
  }
  // With 100 ohms, reference 1 and device 0.5, this gives 100 ohms at 0 degrees.
  const std::complex<double> z = seriesOhms * device / across;
  impedance.ohms = std::abs(z);
  impedance.degrees = wrapDegrees(std::arg(z) * 180.0 / std::numbers::pi);
  return impedance;
}

Impedance analyseImpedance(std::span<const float> left, std::span<const float> right,
                           ReferenceInput reference, double frequencyHz, double rateHz,
                           double seriesOhms) {
  const auto refSamples = reference == ReferenceInput::Right ? right : left;
  const auto dutSamples = reference == ReferenceInput::Right ? left : right;
  const double cyclesPerSample = frequencyHz / rateHz;
  const Phasor ref = phasorOf(refSamples, cyclesPerSample);
  const Phasor dut = phasorOf(dutSamples, cyclesPerSample);
  return impedanceOf(ref.value, dut.value, ref.noisePeak, dut.noisePeak, seriesOhms);
}
