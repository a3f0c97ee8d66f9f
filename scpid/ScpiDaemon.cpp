#include "scpid/ScpiDaemon.h"

#include <utility>

ScpiDaemon::ScpiDaemon(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                       std::unique_ptr<hid::DeviceChangeSource> changes, scpi::Identity identity,
                       std::function<void(const std::string&)> log,
                       std::chrono::milliseconds reportWait, GeneratorChoice choice)
    : instrument_(loop, std::move(backend), std::move(changes), reportWait, log, std::move(choice)),
      executor_(instrument_, std::move(identity), log),
      server_(loop, ScpiServer::Handlers{
                        [this](std::string_view line) { return executor_.executeLine(line); },
                        [this] { executor_.lineDropped(); },
                        log,
                    }),
      vxi11_(loop, executor_, log) {}
