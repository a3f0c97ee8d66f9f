// tivolanctl list: the HID devices with the generator's IDs, and whether each can be opened.
#pragma once

#include "cli/CommandLine.h"
#include "cli/Tool.h"

int runList(const Invocation& invocation, ToolContext& context);
