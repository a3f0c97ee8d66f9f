// From a changed generator control to a control report on the wire, and the rebinding pass of a
// double-click on the detection label.
#include "panel/PanelCore.h"
#include "panel/PanelTexts.h"
#include "protocol/ControlReport.h"
#include "protocol/Waveform.h"

namespace panel {

// Exactly one waveform button of a generator is checked at any time.
std::uint16_t PanelCore::checkedWaveformWord(std::uint8_t gen) const {
  if (view_.Checked({gen, Role::Sine})) {
    return ctrlWordOf(Waveform::Sine);
  }
  if (view_.Checked({gen, Role::Triangle})) {
    return ctrlWordOf(Waveform::Triangle);
  }
  return ctrlWordOf(Waveform::Square);
}

void PanelCore::seFreq1Change(ControlId Sender) {
  // A generator's six controls follow its box before anything is sent.
  if (Sender.role == Role::Enabled) {
    UpdateControlStates();
  }
  // Both blocks are encoded before anything is sent; the status bar keeps generator 2's word.
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    const auto dwFreq =
        EncodeGenBlock(HidOutReport, gen, view_.Checked({gen, Role::Enabled}),
                       checkedWaveformWord(gen), view_.FloatValue({gen, Role::Freq}));
    if (!dwFreq) {
      // A frequency the report cannot carry is never sent wrapped: this change sends nothing,
      // and the user reads why where the frequency would have shown.
      view_.SetStatusText(MessagePanel, std::u16string(ReportProblemText(dwFreq.problem())));
      return;
    }
    view_.SetStatusText(MessagePanel, FreqStatusText(*dwFreq));
  }
  // A failed write is not shown: the next change sends the whole report again.
  static_cast<void>(link_.SendControlReport(HidOutReport));
}

void PanelCore::lblDeviceStateDblClick() {
  binding_.Hid_Reset(false);
}

}  // namespace panel
