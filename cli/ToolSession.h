// What the commands that drive a generator share: the event loop and the session bound on it,
// and the settings a change starts from.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "cli/CommandLine.h"
#include "cli/GeneratorSession.h"
#include "cli/Tool.h"
#include "loop/MainLoop.h"
#include "protocol/GeneratorReading.h"

struct BoundTool {
  std::unique_ptr<MainLoop> loop;
  std::unique_ptr<GeneratorSession> session;
};

// The loop and a session on it, not yet bound.
BoundTool openSession(const Invocation& invocation, ToolContext& context);

// The settings before a change: the generator's latest report, or the panel's start-up settings
// when the user asked for them in its place. The text says why neither is there.
std::variant<BothGenerators, std::string> settingsToChange(const Invocation& invocation,
                                                           GeneratorSession& session,
                                                           const SettingsChange& change);
