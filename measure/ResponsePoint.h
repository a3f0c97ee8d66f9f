// One measured step as every front shows it: the table, JSON, CSV, the plot and the window.
#pragma once

#include <cstddef>
#include <optional>

#include "measure/Distortion.h"
#include "measure/Impedance.h"

struct ResponsePoint {
  std::size_t step = 0;      // from 1
  double frequencyHz = 0.0;  // synthesized: tuning word x 25 MHz / 2^28
  std::optional<double> referenceDbfs;
  double dutDbfs = 0.0;  // -infinity for digital silence
  std::optional<double> gainDb;
  std::optional<double> phaseDeg;
  std::optional<double> measuredHz;
  // None where the step has no tone to measure it on (digital silence on the device's input).
  std::optional<Distortion> distortion = std::nullopt;
  // The device's impedance through the series resistor, where the measurement asked for it.
  std::optional<Impedance> impedance = std::nullopt;
  // Over the step's captures, where it took more than one (measure/CaptureAverage.h): how far
  // their gains (dB) and phases (degrees) stood apart. The figures above are their mean.
  std::optional<double> gainSpreadDb = std::nullopt;
  std::optional<double> phaseSpreadDeg = std::nullopt;
  // -dphi/domega from the step before to this one (measure/PhaseSlope.h); none for the first
  // step and where either has no phase.
  std::optional<double> groupDelayMs = std::nullopt;
};
