// From a changed generator control to a control report on the wire, and the rebinding pass of a
// double-click on the detection label.
#include <QCheckBox>
#include <QRadioButton>

#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "app/frmMain.h"
#include "protocol/ControlReport.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"

namespace {

// Exactly one waveform button of a generator is checked at any time.
std::uint16_t checkedWaveformWord(const QRadioButton* sine, const QRadioButton* triangle) {
  if (sine->isChecked()) {
    return cwSine;
  }
  if (triangle->isChecked()) {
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
  if (Sender == cbGenEnabled1 || Sender == cbGenEnabled2) {
    UpdateControlStates();
  }
  try {
    const std::uint32_t dwFreq1 =
        EncodeGenBlock(1, cbGenEnabled1->isChecked(),
                       checkedWaveformWord(rbWfSinus1, rbWfTriangle1), seFreq1->FloatValue());
    sbMain->setPanelText(1, freqStatusText(dwFreq1));
    const std::uint32_t dwFreq2 =
        EncodeGenBlock(2, cbGenEnabled2->isChecked(),
                       checkedWaveformWord(rbWfSinus2, rbWfTriangle2), seFreq2->FloatValue());
    sbMain->setPanelText(1, freqStatusText(dwFreq2));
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
