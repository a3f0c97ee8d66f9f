// The program's window with a log of the handler runs that its controls raise.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GenState.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

struct HandlerCall {
  std::string handler;
  QObject* sender;
  bool operator==(const HandlerCall&) const = default;
};

inline void PrintTo(const HandlerCall& call, std::ostream* out) {
  *out << call.handler << '(';
  PrintTo(call.sender, out);
  *out << ')';
}

class ObservedWindow : public TfmMain {
 public:
  // Over a backend with no devices: the window as it is built, with nothing to bind.
  ObservedWindow() : TfmMain(std::make_unique<hid::SimulatedBackend>(), nullptr) {}

  std::vector<HandlerCall> calls;

  void seFreq1Change(QObject* Sender) override {
    calls.push_back({"seFreq1Change", Sender});
    TfmMain::seFreq1Change(Sender);
  }
  void lblDeviceStateDblClick(QObject* Sender) override {
    calls.push_back({"lblDeviceStateDblClick", Sender});
    TfmMain::lblDeviceStateDblClick(Sender);
  }
};

// A shown, active window with a generator detected, so that every control takes user input,
// and an empty log. Null if the window could not be made active.
inline std::unique_ptr<ObservedWindow> makeDetectedWindow() {
  auto window = std::make_unique<ObservedWindow>();
  if (!showAndActivate(window.get())) {
    return nullptr;
  }
  window->link().forceDetected(true);
  window->UpdateControlStates();
  window->calls.clear();
  return window;
}
