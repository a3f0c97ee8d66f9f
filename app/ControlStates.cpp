// The enabled states of the generator controls, the detection label, and the read-back of the
// generators' reported settings into the controls.
#include <QCheckBox>
#include <QRadioButton>
#include <cstdint>
#include <initializer_list>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FixedColours.h"
#include "app/FloatSpinEdit.h"
#include "app/frmMain.h"
#include "protocol/GenState.h"

namespace {

// Checks the button of the waveform that ctrlWord names. A word that names none of the three
// leaves the buttons as they are.
void checkWaveformButton(std::uint16_t ctrlWord, QRadioButton* sine, QRadioButton* triangle,
                         QRadioButton* square) {
  if (ctrlWord == cwSine) {
    sine->setChecked(true);
  } else if (ctrlWord == cwTriangle) {
    triangle->setChecked(true);
  } else if (ctrlWord == cwSquare) {
    square->setChecked(true);
  }
}

// Shows a reported frequency in a field, unless the field already reads that value as it is
// shown with one decimal. A generator answers every report with its new settings: rewriting "2"
// as "2.0" under the cursor of a user who is typing "25" would make the next digit "2.05".
void showReportedFrequency(FloatSpinEdit* field, double freqHz) {
  const QString shown = FloatSpinEdit::formatValue(freqHz);
  // The usual case while a generator streams: the field shows the reported value already, and
  // reading its text as a number (a locale parse, most of a report's cost) can be spared.
  if (field->text() == shown || FloatSpinEdit::formatValue(field->FloatValue()) == shown) {
    return;
  }
  field->setFloatValue(freqHz);
}

}  // namespace

void TfmMain::UpdateControlStates() {
  showDetectionColours(lblDeviceState, bHidDetected);
  lblDeviceState->setText(bHidDetected ? DeviceDetectedText : DeviceNotDetectedText);

  // A generator's box stays enabled whatever its own state, so the user can always turn the
  // generator back on.
  cbGenEnabled1->setEnabled(bHidDetected);
  for (QWidget* control : std::initializer_list<QWidget*>{rbWfSinus1, rbWfTriangle1, rbWfSquare1,
                                                          seFreq1, sePhase1, seAmplitude1}) {
    control->setEnabled(bHidDetected && cbGenEnabled1->isChecked());
  }

  cbGenEnabled2->setEnabled(bHidDetected);
  for (QWidget* control : std::initializer_list<QWidget*>{rbWfSinus2, rbWfTriangle2, rbWfSquare2,
                                                          seFreq2, sePhase2, seAmplitude2}) {
    control->setEnabled(bHidDetected && cbGenEnabled2->isChecked());
  }
}

void TfmMain::ApplyGenStateToControls() {
  const std::initializer_list<QRadioButton*> waveformButtons = {
      rbWfSinus1, rbWfTriangle1, rbWfSquare1, rbWfSinus2, rbWfTriangle2, rbWfSquare2};
  const std::initializer_list<FloatSpinEdit*> valueFields = {seFreq1, sePhase1, seAmplitude1,
                                                             seFreq2, sePhase2, seAmplitude2};

  // Setting a button or writing a field raises its event like a user's change would; with
  // the handler detached, the device's own settings are not sent back to it.
  for (QRadioButton* button : waveformButtons) {
    detachChangeHandler(button);
  }
  for (FloatSpinEdit* field : valueFields) {
    detachChangeHandler(field);
  }

  checkWaveformButton(GenState[1].CtrlWord, rbWfSinus1, rbWfTriangle1, rbWfSquare1);
  showReportedFrequency(seFreq1, GenState[1].FreqHz);

  checkWaveformButton(GenState[2].CtrlWord, rbWfSinus2, rbWfTriangle2, rbWfSquare2);
  showReportedFrequency(seFreq2, GenState[2].FreqHz);

  for (QRadioButton* button : waveformButtons) {
    attachChangeHandler(button);
  }
  for (FloatSpinEdit* field : valueFields) {
    attachChangeHandler(field);
  }
}
