// CPU time of the whole process (user and system, every thread) per second of wall time while a
// paced generator streams: what a program costs the machine at a device's real pace.
#pragma once

#include <cstddef>
#include <functional>

namespace bench {

// The pace asked for on the command line: "<reports per second>"; 0 when it is missing or bad.
double pacedRateArgument(int argc, char** argv);

// Runs the Qt event loop of the calling thread for a warm-up, then for the measuring time, and
// prints "paced_cpu_ms_per_s" (CPU milliseconds per wall second) and "paced_reports_per_s" (the
// reports counted by reportsSoFar over the measuring time); with paintsSoFar, also
// "paced_paints_per_s", counted the same way.
void measurePacedCpu(const std::function<std::size_t()>& reportsSoFar,
                     const std::function<std::size_t()>& paintsSoFar = {});

}  // namespace bench
