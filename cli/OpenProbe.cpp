#include "cli/OpenProbe.h"

OpenProbe probeOpen(hid::HidBackend& backend, const std::string& instanceId) {
  // The backend says only whether the open worked. Once it reports why (an OpenResult with an
  // OpenFailure), copy accessDenied, errorCode and reason from that failure here; nothing else in
  // the tool changes.
  OpenProbe probe;
  probe.opened = backend.open(instanceId) != nullptr;
  return probe;
}

std::string accessProblemText(const OpenProbe& probe) {
  // Placeholder until the panel's status line has its own message for a generator it may not
  // open: then this returns that message's text, so the tool and the panel use the same words.
  if (probe.accessDenied) {
    return "Générateur présent, accès refusé";
  }
  return "Générateur présent, ouverture impossible";
}
