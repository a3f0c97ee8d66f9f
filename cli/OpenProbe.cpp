#include "cli/OpenProbe.h"

#include "link/GeneratorOpenFailureText.h"

OpenProbe probeOpen(hid::HidBackend& backend, const std::string& instanceId) {
  hid::OpenResult result = backend.open(instanceId);
  OpenProbe probe;
  probe.opened = result.connection != nullptr;
  if (!probe.opened) {
    probe.failure = std::move(result.failure);
  }
  return probe;
}

std::string openProblemText(const std::string& node, const OpenProbe& probe) {
  return generatorOpenProblemText(node, probe.failure);
}
