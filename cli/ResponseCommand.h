// tivolanctl response: the frequency response of a device under test, one generator stepping a
// sine through it while the sound card captures the generator's output and the device's.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runResponse(const Invocation& invocation, ToolContext& context);
