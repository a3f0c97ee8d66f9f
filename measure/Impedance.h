// A device's impedance through a series resistor, from one step's two inputs. The wiring: the
// generator drives a resistor of R ohms into the device; the reference input takes the
// generator's side of the resistor (Vref), the measured input the voltage across the device
// (Vd). The same current flows through both, (Vref - Vd) / R = Vd / Z, so
//   Z = R x Vd / (Vref - Vd),
// taken as complex values: each input's phasor is its fitted tone (ToneFit) at the step's
// frequency, so the magnitude is in ohms and the phase in degrees is the device's, voltage
// against current (positive: inductive).
//
// Where the division says nothing a verdict stands instead of a number. Open: the device draws
// no current that can be told from none, Vd within the noise of Vref, or |Z| above
// OpenOverSeries x R (a thousandth of the signal, where one part in a thousand of the inputs'
// mismatch would already move |Z| by its whole size). Short: Vd does not stand above the
// device's input's noise. Each input's noise is what its fit leaves, as one fitted sine's
// expected peak: white noise of variance sigma^2 over N samples puts 2 sigma / sqrt(N) there.
#pragma once

#include <complex>
#include <optional>
#include <span>

#include "measure/StepAnalysis.h"

enum class ImpedanceVerdict {
  Measured,
  Open,   // no current through the device: Vd is Vref, to within the noise or OpenOverSeries
  Short,  // no voltage across the device: Vd below its input's noise
};

struct Impedance {
  ImpedanceVerdict verdict = ImpedanceVerdict::Measured;
  std::optional<double> ohms;     // |Z|; none with a verdict
  std::optional<double> degrees;  // arg(Z), in (-180, 180]; none with a verdict
};

// Above this many times the series resistance a device counts as open.
inline constexpr double OpenOverSeries = 1000.0;
// How far a voltage must stand above its input's noise floor to count (as for a harmonic).
inline constexpr double ImpedanceOverNoiseDb = 12.0;

// reference and device are the inputs' phasors (peak, phase at the capture's first sample), each
// with its noise floor as a fitted sine's peak; seriesOhms is R (above 0).
Impedance impedanceOf(std::complex<double> reference, std::complex<double> device,
                      double referenceNoisePeak, double deviceNoisePeak, double seriesOhms);

// One step's impedance from its captured inputs (as for analyseStep; the reference is the
// generator's side of the resistor and must be there). frequencyHz is the frequency the capture
// carries (the step's measured frequency).
Impedance analyseImpedance(std::span<const float> left, std::span<const float> right,
                           ReferenceInput reference, double frequencyHz, double rateHz,
                           double seriesOhms);
