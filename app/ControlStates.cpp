// The enabled states of the generator controls, the detection label, and the read-back of the
// generators' reported settings into the controls.
#include <QCheckBox>
#include <QRadioButton>
#include <cstdint>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FixedColours.h"
#include "app/FloatSpinEdit.h"
#include "app/GeneratorView.h"
#include "app/frmMain.h"
#include "protocol/GenState.h"

namespace {

// Checks the generator's button of the waveform that ctrlWord names. A word that names none of
// the three leaves the buttons as they are.
void checkWaveformButton(std::uint16_t ctrlWord, const GeneratorView& generator) {
  if (ctrlWord == cwSine) {
    generator.sine->setChecked(true);
  } else if (ctrlWord == cwTriangle) {
    generator.triangle->setChecked(true);
  } else if (ctrlWord == cwSquare) {
    generator.square->setChecked(true);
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

  for (const GeneratorView& generator : generators_) {
    // A generator's box stays enabled whatever its own state, so the user can always turn the
    // generator back on.
    generator.enabled->setEnabled(bHidDetected);
    for (QWidget* control : generator.followers()) {
      control->setEnabled(bHidDetected && generator.enabled->isChecked());
    }
  }
}

void TfmMain::ApplyGenStateToControls() {
  // Setting a button or writing a field raises its event like a user's change would; with
  // the handler detached, the device's own settings are not sent back to it.
  for (const GeneratorView& generator : generators_) {
    for (QWidget* control : generator.followers()) {
      detachChangeHandler(control);
    }
  }

  for (const GeneratorView& generator : generators_) {
    checkWaveformButton(GenState[generator.number].CtrlWord, generator);
    showReportedFrequency(generator.freq, GenState[generator.number].FreqHz);
  }

  for (const GeneratorView& generator : generators_) {
    for (QWidget* control : generator.followers()) {
      attachChangeHandler(control);
    }
  }
}
