// The panel's decisions without any toolkit: which controls are enabled and what the detection
// label shows, the read-back of the generator's reports into the controls (without sending them
// back), the change flow from a changed control to a report on the wire, and the status texts.
// A window builds its controls, implements PanelView over them, holds one PanelCore and forwards
// its events to it; the core holds the device link and the generator state.
//
// Everything runs on the window's thread. The handlers keep the names the panel's behaviour is
// known by; each is virtual so that a test can watch or fail it.
//
// The one way to fail in panel/: what protocol/ and the link refuse comes as a base::Result and
// is shown in the status bar in the panel's words (PanelTexts.h). An exception that escapes a
// handler (a broken invariant, a window's call that failed) is caught by RunHandler and shown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "link/FollowDevicesBinding.h"
#include "link/GeneratorLink.h"
#include "panel/PanelView.h"
#include "protocol/GenState.h"

namespace panel {

class PanelCore {
 public:
  // The link's controller queues its first rescan on loop; the window processes it when it is
  // first shown (FormShow). The view must outlive the core.
  PanelCore(PanelView& view, std::unique_ptr<hid::EventLoop> loop,
            std::unique_ptr<hid::HidBackend> backend,
            std::unique_ptr<hid::DeviceChangeSource> changes);
  virtual ~PanelCore();
  PanelCore(const PanelCore&) = delete;
  PanelCore& operator=(const PanelCore&) = delete;

  // --- The window's own events ---
  // Once the window's controls exist, before it is first shown: the start-up state.
  void FormCreate();
  // The first showing: starts the device link.
  void FormShow();
  // Closing: forgets the bound device; nothing is sent any more, and nothing is checked in.
  void FormClose();
  // A click of a check box or radio button, or a change of a numeric field's text: runs the
  // change handler while it is attached to that control.
  void ControlEvent(ControlId sender);
  // A double-click on the detection label.
  void LabelDoubleClick();

  // --- The handlers ---
  virtual void seFreq1Change(ControlId Sender);
  virtual void lblDeviceStateDblClick();
  virtual void UpdateControlStates();
  virtual void ApplyGenStateToControls();

  // Whether the change handler is attached to a control: always, except for the twelve
  // waveform and value controls while the read-back writes them.
  bool ChangeHandlerAttached(ControlId control) const;
  // Runs a handler; an error that escapes it is reported by the view, and the program goes on.
  void RunHandler(const std::function<void()>& handler);

  GeneratorLink& link() { return link_; }
  const GeneratorLink& link() const { return link_; }
  // The window's binding rule over the link: the rebinding pass, the device-change handler.
  FollowDevicesBinding& binding() { return binding_; }

  // The mirror of the two generators as they last reported, and the last report built.
  TGenStateArray GenState;
  TReportBuffer HidOutReport{};

 private:
  void receiveReport(const TReportBuffer& HidInReport);
  void showReadError(hid::HidDevice& HidDev, std::uint32_t Error);
  void showWhyNoGeneratorIsTaken(const hid::HidDevice* refused);
  std::uint16_t checkedWaveformWord(std::uint8_t gen) const;
  void checkWaveformButton(std::uint8_t gen, std::uint16_t ctrlWord);
  void showReportedFrequency(ControlId field, double freqHz);
  void setFollowersAttached(bool attached);

  PanelView& view_;
  // Declared before the link, whose controller posts to it.
  std::unique_ptr<hid::EventLoop> loop_;
  GeneratorLink link_;
  FollowDevicesBinding binding_;
  // Per generator control, in ControlIndex order: whether the change handler is attached.
  std::array<bool, GeneratorControlCount> attached_{};
  // What the status bar last said about a generator that could not be opened, empty when
  // nothing: the same situation is not told again at every rescan.
  std::u16string openFailureShown_;
};

}  // namespace panel
