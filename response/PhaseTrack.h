// The phase followed through a run, step by step as the points arrive: each point's group delay
// against the step before, its phase unwrapped where asked, and at the end the delay the whole
// course of the phase gives (measure/PhaseSlope.h: the method and why the steps must lie close).
// A step without a phase (no reference, a silent input) breaks the course: the next one starts
// afresh.
#pragma once

#include <optional>
#include <vector>

#include "measure/ResponsePoint.h"

class PhaseTrack {
 public:
  // unwrap: the points' phases made continuous (from the first step's); else they stay in
  // (-180, 180].
  explicit PhaseTrack(bool unwrap) : unwrap_(unwrap) {}

  // Gives point its group delay (and its unwrapped phase) from the points followed before it.
  void follow(ResponsePoint& point);

  // From the steps followed so far: none for fewer than two phases in a row.
  std::optional<double> delayMs() const;
  std::size_t fitted() const { return hz_.size(); }

 private:
  bool unwrap_;
  std::optional<ResponsePoint> before_;
  // The latest unbroken course of the phase: the frequencies and their unwrapped phases.
  std::vector<double> hz_;
  std::vector<double> unwrapped_;
};
