// A sound card made of arithmetic, for the tests, the window's tests and the benchmark: its
// capture plays a bench's wiring, the generator's tone straight to the left input and through a
// device under test to the right. What the generator plays comes from a callback (a simulated
// generator's latest report); the device is its frequency response. Never linked into a program
// that ships.
#pragma once

#include <complex>
#include <functional>
#include <memory>
#include <string>

#include "audio/CaptureBackend.h"

namespace audio {

struct SimulatedTone {
  double hz = 0.0;
  bool sounding = false;
};

struct SimulatedBench {
  // What the generator plays now. Called on the capture thread, so it must be thread-safe.
  std::function<SimulatedTone()> tone;
  // The device under test's response at a frequency.
  std::function<std::complex<double>(double hz)> dut = [](double) { return 1.0; };
  // What the device's output stage makes of each sample after its response, a memoryless
  // curve (y = x + a2 x^2 + a3 x^3, a clipper): its distortion. None: the device is linear.
  std::function<double(double sample)> shape = nullptr;
  // Reads take as long as the card would take to fill them; false: at once.
  bool realTime = true;
  // The one device it offers, at the one rate it takes.
  std::string device = "bench";
  unsigned rateHz = 48000;
};

std::unique_ptr<CaptureBackend> makeSimulatedCapture(SimulatedBench bench);

}  // namespace audio
