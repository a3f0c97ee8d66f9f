// From a changed generator control to a control report on the wire, and the rebinding pass of a
// double-click on the detection label.
#include <QCheckBox>
#include <QRadioButton>
#include <algorithm>
#include <cstdint>

#include "app/FloatSpinEdit.h"
#include "app/GeneratorView.h"
#include "app/PanelStatusBar.h"
#include "app/frmMain.h"
#include "protocol/ControlReport.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"

namespace {

// Exactly one waveform button of a generator is checked at any time.
std::uint16_t checkedWaveformWord(const GeneratorView& generator) {
  if (generator.sine->isChecked()) {
    return cwSine;
  }
  if (generator.triangle->isChecked()) {
    return cwTriangle;
  }
  return cwSquare;
}

// The value is unsigned: a frequency of 2 147 483.648 Hz or more must not read as negative.
QString freqStatusText(std::uint32_t dwFreq) {
  return QStringLiteral("dwFreq = %1").arg(dwFreq);
}

}  // namespace

void TfmMain::seFreq1Change(QObject* Sender) {
  // A generator's six controls follow its box before anything is sent.
  if (std::ranges::any_of(generators_, [Sender](const GeneratorView& generator) {
        return Sender == generator.enabled;
      })) {
    UpdateControlStates();
  }
  try {
    // Both blocks are encoded before anything is sent; the status bar keeps generator 2's word.
    for (const GeneratorView& generator : generators_) {
      const std::uint32_t dwFreq =
          EncodeGenBlock(generator.number, generator.enabled->isChecked(),
                         checkedWaveformWord(generator), generator.freq->FloatValue());
      sbMain->setPanelText(1, freqStatusText(dwFreq));
    }
  } catch (const FrequencyRangeError& error) {
    // A frequency the report cannot carry is never sent wrapped: this change sends nothing,
    // and the user reads why where the frequency would have shown.
    sbMain->setPanelText(1, QString::fromUtf8(error.what()));
    return;
  }
  SendControlReport();
}

void TfmMain::lblDeviceStateDblClick(QObject* /*Sender*/) {
  Hid_Reset(false);
}
