/*
 * Binds a generator, waits for a report and prints its readings as one JSON object or as one line
 * per generator; a failure on the way ends the command before any reading is printed.
 */
#include "cli/GetCommand.h"

#include <ostream>

#include "text/JsonWriter.h"
#include "cli/Output.h"
#include "cli/ToolSession.h"
#include "protocol/GeneratorReading.h"

int runGet(const Invocation& invocation, ToolContext& context) {
  BoundTool tool = openSession(invocation, context);
  if (const auto bound = tool.session->bind(); !bound) {
    return toolFailure(context, bound.problem().text);
  }
  if (const auto heard = awaitReport(invocation, *tool.session); !heard) {
    return toolFailure(context, heard.problem());
  }
  // Dereferenced unchecked: latestReport is empty until the first report, so this must stay behind
  // the awaitReport check.
  const TReportData report = *tool.session->latestReport();
  if (invocation.json) {
    JsonWriter json;
    json.beginObject().key("device").value(tool.session->boundNode());
    writeGeneratorsJson(json, report);
    json.endObject();
    context.out << json.text() << '\n';
  } else {
    for (int gen = 1; gen <= GenCount; ++gen) {
      context.out << readingText(readGenerator(report, gen)) << '\n';
    }
  }
  return ExitOk;
}
