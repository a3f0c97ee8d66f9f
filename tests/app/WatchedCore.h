// The window's panel core with hooks around its refresh and read-back, for tests that watch
// when they run or make one fail, as an error in any handler would.
#pragma once

#include <functional>
#include <memory>

#include "app/frmMain.h"
#include "panel/PanelCore.h"

class WatchedCore : public panel::PanelCore {
 public:
  using PanelCore::PanelCore;

  std::function<void()> afterUpdateControlStates;
  // May throw: the read-back then fails before it does anything.
  std::function<void()> beforeApply;
  std::function<void()> afterApply;

  void UpdateControlStates() override {
    PanelCore::UpdateControlStates();
    if (afterUpdateControlStates) {
      afterUpdateControlStates();
    }
  }
  void ApplyGenStateToControls() override {
    if (beforeApply) {
      beforeApply();
    }
    PanelCore::ApplyGenStateToControls();
    if (afterApply) {
      afterApply();
    }
  }

  // For a window's constructor: TfmMain(backend, changes, parent, WatchedCore::factory()).
  static TfmMain::CoreFactory factory() {
    return [](panel::PanelView& view, std::unique_ptr<hid::EventLoop> loop,
              std::unique_ptr<hid::HidBackend> backend,
              std::unique_ptr<hid::DeviceChangeSource> changes) {
      return std::make_unique<WatchedCore>(view, std::move(loop), std::move(backend),
                                           std::move(changes));
    };
  }
  static WatchedCore& of(TfmMain& window) { return static_cast<WatchedCore&>(window.core()); }
};
