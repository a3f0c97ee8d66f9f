// The enabled states of the generator controls, the detection label, and the read-back of the
// generators' reported settings into the controls.
#include <utility>

#include "panel/PanelCore.h"
#include "panel/PanelTexts.h"
#include "protocol/Waveform.h"

namespace panel {

namespace {

// Runs its action when the scope it lives in ends, by return or by an exception.
template <class Action>
class AtScopeEnd {
 public:
  explicit AtScopeEnd(Action action) : action_(std::move(action)) {}
  ~AtScopeEnd() { action_(); }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  Action action_;
};

}  // namespace

void PanelCore::UpdateControlStates() {
  const bool bHidDetected = link_.detected();
  view_.SetDetectionLabel(std::u16string(bHidDetected ? DeviceDetectedText : DeviceNotDetectedText),
                          bHidDetected ? clLime : clRed);

  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    // A generator's box stays enabled whatever its own state, so the user can always turn the
    // generator back on.
    view_.SetEnabled({gen, Role::Enabled}, bHidDetected);
    for (const Role role : FollowerRoles) {
      view_.SetEnabled({gen, role}, bHidDetected && view_.Checked({gen, Role::Enabled}));
    }
  }
}

// Checks the generator's button of the waveform that ctrlWord names. A word that names none of
// the three leaves the buttons as they are.
void PanelCore::checkWaveformButton(std::uint8_t gen, std::uint16_t ctrlWord) {
  const auto waveform = waveformOf(ctrlWord);
  if (!waveform) {
    return;
  }
  switch (*waveform) {
    case Waveform::Sine:
      view_.Check({gen, Role::Sine});
      break;
    case Waveform::Triangle:
      view_.Check({gen, Role::Triangle});
      break;
    case Waveform::Square:
      view_.Check({gen, Role::Square});
      break;
  }
}

// Shows a reported frequency in a field, unless the field already reads that value as it is
// shown with one decimal. A generator answers every report with its new settings: rewriting "2"
// as "2.0" under the cursor of a user who is typing "25" would make the next digit "2.05".
void PanelCore::showReportedFrequency(ControlId field, double freqHz) {
  if (!view_.Shows(field, freqHz)) {
    view_.SetFloatValue(field, freqHz);
  }
}

void PanelCore::setFollowersAttached(bool attached) {
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    for (const Role role : FollowerRoles) {
      attached_.at(ControlIndex({gen, role})) = attached;
    }
  }
}

void PanelCore::ApplyGenStateToControls() {
  // Setting a button or writing a field raises its event like a user's change would; with the
  // handler detached, the device's own settings are not sent back to it.
  // A view call that throws must not leave them detached: the panel would stop sending.
  setFollowersAttached(false);
  const AtScopeEnd reattach([this] { setFollowersAttached(true); });
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    checkWaveformButton(gen, GenState[gen].CtrlWord);
    showReportedFrequency({gen, Role::Freq}, GenState[gen].FreqHz);
  }
}

}  // namespace panel
