#include "cli/Tool.h"

#include <ostream>
#include <string>
#include <variant>

#include "cli/CommandLine.h"
#include "cli/GeneratorSession.h"
#include "cli/JsonWriter.h"
#include "cli/OpenProbe.h"
#include "cli/Output.h"
#include "cli/ResponseCommand.h"
#include "cli/SweepSchedule.h"
#include "cli/ToolSession.h"
#include "device/hid/WideText.h"
#include "link/GeneratorOpenFailureText.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/GeneratorReading.h"

namespace {

using Clock = std::chrono::steady_clock;

int failure(ToolContext& context, const std::string& message) {
  context.err << ProgramName << ": " << message << '\n';
  return ExitFailure;
}

class LoopSweepClock final : public SweepClock {
 public:
  LoopSweepClock(CliEventLoop& loop, GeneratorSession& session) : loop_(loop), session_(session) {}
  Clock::time_point now() override { return Clock::now(); }
  bool sleepUntil(Clock::time_point deadline) override {
    loop_.runUntil(deadline, [&] { return session_.lostGenerator(); });
    return !loop_.interrupted() && !session_.lostGenerator();
  }

 private:
  CliEventLoop& loop_;
  GeneratorSession& session_;
};

// --- list ----------------------------------------------------------------------------------------

// A device's string, or null when it has none.
void textOrNull(JsonWriter& json, const std::optional<std::u16string>& text) {
  if (text) {
    json.value(hid::utf8FromUtf16(*text));
  } else {
    json.null();
  }
}

int runList(const Invocation& invocation, ToolContext& context) {
  auto backend = context.makeBackend();
  JsonWriter json;
  json.beginObject().key("devices").beginArray();
  std::size_t found = 0;
  for (const auto& info : backend->listDevices()) {
    if (!HasGeneratorIds(info.vendorId, info.productId)) {
      continue;
    }
    ++found;
    const auto product = backend->productString(info.instanceId);
    auto serial = backend->serialNumberString(info.instanceId);
    if (serial && serial->empty()) {
      serial.reset();
    }
    const bool matches = product && ProductNameHasGeneratorTag(*product);
    const OpenProbe probe = probeOpen(*backend, info.instanceId);
    if (invocation.json) {
      json.beginObject();
      json.key("node").value(info.instanceId);
      json.key("vendor_id").value(info.vendorId);
      json.key("product_id").value(info.productId);
      json.key("product");
      textOrNull(json, product);
      json.key("serial_number");
      textOrNull(json, serial);
      json.key("matches_product_word").value(matches);
      json.key("openable").value(probe.opened);
      json.key("access_denied").value(probe.failure.accessDenied);
      if (probe.opened) {
        json.key("error_code").null().key("reason").null().key("message").null();
      } else {
        json.key("error_code").value(probe.failure.errorCode);
        json.key("reason").value(probe.failure.reason);
        json.key("message").value(generatorOpenFailureText(info.instanceId, probe.failure));
      }
      json.endObject();
      continue;
    }
    std::string line =
        info.instanceId + "  " +
        (product ? jsonQuoted(hid::utf8FromUtf16(*product)) : "(no product string)") + "  " +
        (serial ? "serial " + jsonQuoted(hid::utf8FromUtf16(*serial)) + "  " : std::string()) +
        (matches ? "generator" : "not a generator (no product word)") + "  ";
    if (probe.opened) {
      line += "can be opened";
    } else {
      line += "cannot be opened: " + openProblemText(info.instanceId, probe);
    }
    context.out << line << '\n';
  }
  json.endArray().endObject();
  if (invocation.json) {
    context.out << json.text() << '\n';
  }
  if (found == 0) {
    return failure(context, "no HID device with the generator's IDs");
  }
  return ExitOk;
}

// --- get, set, sweep, watch
// -----------------------------------------------------------------------

}  // namespace

BoundTool openSession(const Invocation& invocation, ToolContext& context) {
  BoundTool tool;
  tool.loop = std::make_unique<CliEventLoop>(context.makeWaiter());
  auto changes = context.makeChanges ? context.makeChanges() : nullptr;
  tool.session = std::make_unique<GeneratorSession>(context.makeBackend(), std::move(changes),
                                                    *tool.loop, invocation.devicePath);
  return tool;
}

namespace {

// The generator's state: asked for at once, or, from a generator that does not answer that
// request, its next report waited for. The text says why none came.
std::optional<std::string> awaitReport(const Invocation& invocation, GeneratorSession& session) {
  if (session.requestReport()) {
    return std::nullopt;
  }
  const auto deadline = Clock::now() + invocation.reportTimeout;
  if (session.waitForReport(session.reportCount(), deadline)) {
    return std::nullopt;
  }
  if (session.lostGenerator()) {
    return "the generator was unplugged";
  }
  if (session.loop().interrupted()) {
    return "interrupted";
  }
  return "no report from the generator within " + std::to_string(invocation.reportTimeout.count()) +
         " ms";
}

int runGet(const Invocation& invocation, ToolContext& context) {
  BoundTool tool = openSession(invocation, context);
  if (const auto bound = tool.session->bind(); !bound) {
    return failure(context, bound.problem().text);
  }
  if (const auto problem = awaitReport(invocation, *tool.session)) {
    return failure(context, *problem);
  }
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

}  // namespace

std::variant<BothGenerators, std::string> settingsToChange(const Invocation& invocation,
                                                           GeneratorSession& session,
                                                           const SettingsChange& change) {
  std::optional<std::string> silence = awaitReport(invocation, session);
  if (silence && (session.lostGenerator() || session.loop().interrupted())) {
    return *silence;
  }
  const auto merged = mergeChange(session.latestReport(), change, invocation.otherDefaults);
  if (!merged) {
    return silence.value_or("no report from the generator") +
           ": without one the other generator's settings are unknown; use --other-defaults to "
           "give them the panel's start-up settings (on, sine, 1000.0 Hz)";
  }
  return *merged;
}

namespace {

int runSet(const Invocation& invocation, ToolContext& context) {
  BoundTool tool = openSession(invocation, context);
  if (const auto bound = tool.session->bind(); !bound) {
    return failure(context, bound.problem().text);
  }
  auto settings = settingsToChange(invocation, *tool.session, invocation.change);
  if (const auto* refusal = std::get_if<std::string>(&settings)) {
    return failure(context, *refusal);
  }
  const auto written = tool.session->write(outputReport(std::get<BothGenerators>(settings)));
  if (written) {
    return ExitOk;
  }
  switch (written.problem()) {
    case LinkProblem::NoOutputReport:
      // The panel's rule too: a device that declares no output report gets no bytes, and the tool
      // does not call that done.
      return failure(context, tool.session->boundNode() +
                                  " declares no output report: nothing "
                                  "was sent");
    case LinkProblem::NotBound:
    case LinkProblem::WriteFailed:
    case LinkProblem::NoAnswer:
      break;
  }
  return failure(context, "the report could not be written to " + tool.session->boundNode());
}

int runSweep(const Invocation& invocation, ToolContext& context) {
  const SweepRequest& request = invocation.sweep;
  const auto frequencies = std::get<std::vector<double>>(sweepFrequencies(request.range));
  for (const double hz : frequencies) {
    // A logarithmic step may round past a --to at the top of the range.
    if (!FrequencyFitsReport(hz)) {
      context.err << ProgramName << ": a step of " << fixedText(hz, 6)
                  << " Hz is out of range (0 to 4294967.295 Hz)\n";
      return ExitUsage;
    }
  }
  BoundTool tool = openSession(invocation, context);
  GeneratorSession& session = *tool.session;
  if (const auto bound = session.bind(); !bound) {
    return failure(context, bound.problem().text);
  }
  // Everything but the swept generator's frequency stays as the generator reports it.
  auto before = settingsToChange(invocation, session, SettingsChange{request.gen, {}, {}, {}});
  if (const auto* refusal = std::get_if<std::string>(&before)) {
    return failure(context, *refusal);
  }
  const BothGenerators original = std::get<BothGenerators>(before);
  BothGenerators current = original;

  auto clock = context.makeSweepClock ? context.makeSweepClock(*tool.loop, session)
                                      : makeLoopSweepClock(*tool.loop, session);
  const auto send = [&](double hz) {
    current[request.gen].frequencyHz = hz;
    return session.write(outputReport(current)).ok();
  };
  const auto stepped = [&](const SweepStep& step) {
    const double seconds = std::chrono::duration<double>(step.actual).count();
    if (invocation.json) {
      JsonWriter json;
      json.beginObject();
      json.key("step").value(std::uint64_t{step.index + 1});
      json.key("steps").value(std::uint64_t{step.count});
      json.key("time_s").value(seconds);
      json.key("scheduled_s").value(std::chrono::duration<double>(step.scheduled).count());
      json.key("frequency_hz").value(step.frequencyHz);
      json.endObject();
      context.out << json.text() << '\n';
    } else {
      context.out << fixedText(seconds, 6) << " s  step " << step.index + 1 << "/" << step.count
                  << "  " << fixedText(step.frequencyHz, 3) << " Hz\n";
    }
    context.out.flush();
  };
  const SweepOutcome outcome =
      ::runSweep(frequencies, request.repeat, request.dwell, *clock, send, stepped);

  if (request.restore && !session.lostGenerator()) {
    if (!session.write(outputReport(original))) {
      return failure(context, "the state from before the sweep could not be sent back");
    }
  }
  const std::size_t total = frequencies.size() * request.repeat;
  switch (outcome.end) {
    case SweepEnd::Completed:
      return ExitOk;
    case SweepEnd::WriteFailed:
      return failure(context, "the report of step " + std::to_string(outcome.stepsSent + 1) +
                                  " could not be written");
    case SweepEnd::Stopped:
      break;
  }
  const std::string where =
      " after step " + std::to_string(outcome.stepsSent) + " of " + std::to_string(total);
  if (session.lostGenerator()) {
    return failure(context, "the generator was unplugged" + where);
  }
  return failure(context, "interrupted" + where);
}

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
  tool.loop->runUntil(Clock::time_point::max(), [] { return false; });
  return ExitOk;
}

}  // namespace

std::unique_ptr<SweepClock> makeLoopSweepClock(CliEventLoop& loop, GeneratorSession& session) {
  return std::make_unique<LoopSweepClock>(loop, session);
}

int runTool(const std::vector<std::string_view>& args, ToolContext& context) {
  const ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.error.empty()) {
    context.err << ProgramName << ": " << parsed.error << '\n';
    return ExitUsage;
  }
  if (!parsed.invocation) {
    context.out << parsed.output;
    return ExitOk;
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
