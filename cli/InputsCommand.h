// tivolanctl response --list-inputs: the sound card inputs the capture can open, as --input
// takes them.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runListInputs(const Invocation& invocation, ToolContext& context);
