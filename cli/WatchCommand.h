// tivolanctl watch: every report, plug and unplug, until interrupted.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runWatch(const Invocation& invocation, ToolContext& context);
