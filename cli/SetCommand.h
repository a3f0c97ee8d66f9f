// tivolanctl set: one generator's on/off, waveform or frequency changed, the other kept as
// reported.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runSet(const Invocation& invocation, ToolContext& context);
