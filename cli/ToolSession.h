// What the commands that drive a generator share: the event loop and the session bound on it,
// the generator's report and the settings a change starts from. Each command's file uses these;
// none of them calls back into another command's file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/Result.h"
#include "cli/CommandLine.h"
#include "cli/GeneratorSession.h"
#include "cli/Tool.h"
#include "loop/MainLoop.h"
#include "protocol/GeneratorReading.h"

struct BoundTool {
  std::unique_ptr<MainLoop> loop;
  std::unique_ptr<GeneratorSession> session;
};

// Says "tivolanctl: <message>" on the tool's error stream; returns ExitFailure.
int toolFailure(ToolContext& context, const std::string& message);

// The loop and a session on it, not yet bound.
BoundTool openSession(const Invocation& invocation, ToolContext& context);

// The generator's state: asked for at once, or, from a generator that does not answer that
// request, its next report waited for. The text says why none came.
base::Result<void, std::string> awaitReport(const Invocation& invocation,
                                            GeneratorSession& session);

// The settings before a change: the generator's latest report, or the panel's start-up settings
// when the user asked for them in its place. The text says why neither is there.
base::Result<BothGenerators, std::string> settingsToChange(const Invocation& invocation,
                                                           GeneratorSession& session,
                                                           const SettingsChange& change);
