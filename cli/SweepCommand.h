// tivolanctl sweep: one generator's frequency stepped on a steady schedule.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runSweep(const Invocation& invocation, ToolContext& context);
