// tivolanctl get: both generators' state as the generator reports it.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runGet(const Invocation& invocation, ToolContext& context);
