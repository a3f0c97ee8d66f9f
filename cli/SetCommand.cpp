#include "cli/SetCommand.h"

#include <string>
#include <variant>

#include "cli/ToolSession.h"
#include "protocol/GeneratorReading.h"

int runSet(const Invocation& invocation, ToolContext& context) {
  BoundTool tool = openSession(invocation, context);
  if (const auto bound = tool.session->bind(); !bound) {
    return toolFailure(context, bound.problem().text);
  }
  auto settings = settingsToChange(invocation, *tool.session, invocation.change);
  if (!settings) {
    return toolFailure(context, settings.problem());
  }
  const auto written = tool.session->write(outputReport(*settings));
  if (written) {
    return ExitOk;
  }
  switch (written.problem()) {
    case LinkProblem::NoOutputReport:
      // The panel's rule too: a device that declares no output report gets no bytes, and the tool
      // does not call that done.
      return toolFailure(context, tool.session->boundNode() +
                                      " declares no output report: nothing "
                                      "was sent");
    case LinkProblem::NotBound:
    case LinkProblem::WriteFailed:
    case LinkProblem::NoAnswer:
      break;
  }
  return toolFailure(context, "the report could not be written to " + tool.session->boundNode());
}
