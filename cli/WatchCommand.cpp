#include "cli/WatchCommand.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "text/JsonWriter.h"
#include "cli/Output.h"
#include "cli/ToolSession.h"
#include "protocol/GeneratorReading.h"

int runWatch(const Invocation& invocation, ToolContext& context) {
  BoundTool tool = openSession(invocation, context);
  GeneratorSession& session = *tool.session;
  session.setBindOnArrival(true);
  const auto line = [&](std::string_view event, const std::function<void(JsonWriter&)>& fields,
                        const std::string& text) {
    const std::string time = timestampText(context.wallClock());
    if (invocation.json) {
      JsonWriter json;
      json.beginObject().key("time").value(time).key("event").value(event);
      fields(json);
      json.endObject();
      context.out << json.text() << '\n';
    } else {
      context.out << time << ' ' << event << ' ' << text << '\n';
    }
    context.out.flush();
  };
  session.onReport = [&](const TReportData& report) {
    line(
        "report",
        [&](JsonWriter& json) {
          json.key("device").value(session.boundNode());
          writeGeneratorsJson(json, report);
        },
        readingShortText(readGenerator(report, 1)) + "  " +
            readingShortText(readGenerator(report, 2)));
  };
  session.onPlug = [&](const std::string& node, const std::string& product) {
    line(
        "plug",
        [&](JsonWriter& json) { json.key("device").value(node).key("product").value(product); },
        node + " " + jsonQuoted(product));
  };
  session.onUnplug = [&](const std::string& node) {
    line(
        "unplug", [&](JsonWriter& json) { json.key("device").value(node); }, node);
  };
  session.onBound = [&](const std::string& node) {
    line(
        "bound", [&](JsonWriter& json) { json.key("device").value(node); }, node);
  };
  if (const auto bound = session.bind(); !bound) {
    // Watching goes on: a generator plugged in later is taken.
    context.err << ProgramName << ": " << bound.problem().text << "; waiting for one\n";
  } else {
    session.onBound(session.boundNode());
  }
  tool.loop->runUntil(std::chrono::steady_clock::time_point::max(), [] { return false; });
  return ExitOk;
}
