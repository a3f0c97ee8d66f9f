#include "cli/Tool.h"

#include <ostream>

#include "cli/CommandLine.h"
#include "cli/GetCommand.h"
#include "cli/ListCommand.h"
#include "cli/ResponseCommand.h"
#include "cli/SetCommand.h"
#include "cli/SweepCommand.h"
#include "cli/WatchCommand.h"
#include "options/OptionParser.h"

int runTool(const std::vector<std::string_view>& args, ToolContext& context) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.invocation) {
    return options::endWithoutRun(ProgramName, parsed.output, parsed.error, context.out,
                                  context.err);
  }
  const Invocation& invocation = *parsed.invocation;
  switch (invocation.kind) {
    case CommandKind::List:
      return runList(invocation, context);
    case CommandKind::Get:
      return runGet(invocation, context);
    case CommandKind::Set:
      return runSet(invocation, context);
    case CommandKind::Watch:
      return runWatch(invocation, context);
    case CommandKind::Sweep:
      return runSweep(invocation, context);
    case CommandKind::Response:
      return runResponse(invocation, context);
  }
  return ExitUsage;
}
