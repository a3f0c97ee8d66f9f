// The generator tivolan-scpid --simulate serves: the simulated one the demos show, so lab code
// can be written and tried without the hardware. It answers GET_REPORT with the panel's start-up
// settings (both generators on, sine, 1000 Hz) until the first report is written to it, then
// with the last one, and answers every report with an input report of the same bytes, as the
// real generator does.
#pragma once

#include "device/hid/sim/SimulatedBackend.h"

hid::SimulatedBackend::DeviceProfile simulatedGeneratorProfile();
