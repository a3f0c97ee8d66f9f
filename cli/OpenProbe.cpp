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
  std::string text = generatorOpenFailureText(node, probe.failure);
  // The panel's line for a refused access says what to do; a script's user also wants the
  // system's words.
  if (probe.failure.accessDenied && !probe.failure.reason.empty()) {
    text += " (" + probe.failure.reason + ")";
  }
  return text;
}
