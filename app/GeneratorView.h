// One generator's controls in the window, as references to the window's own named members
// (cbGenEnabled1, rbWfSinus1, seFreq1, ...), so that what the window does alike for generator 1
// and generator 2 is written once and run for each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class FloatSpinEdit;
class QCheckBox;
class QFrame;
class QLabel;
class QRadioButton;
class QWidget;

struct GeneratorView {
  // The generator's number, 1 or 2: its index in GenState and its block in the control report.
  std::uint8_t number;
  QFrame*& panel;
  QLabel*& title;
  QCheckBox*& enabled;
  QRadioButton*& sine;
  QRadioButton*& triangle;
  QRadioButton*& square;
  FloatSpinEdit*& freq;
  FloatSpinEdit*& phase;
  FloatSpinEdit*& amplitude;

  // The controls whose change runs the change handler: the box, the three waveform buttons and
  // the three value fields, in that order.
  static constexpr std::size_t ControlCount = 7;
  std::array<QWidget*, ControlCount> controls() const;
  // The six controls that the box turns off with the generator.
  std::array<QWidget*, ControlCount - 1> followers() const;
  std::array<QRadioButton*, 3> waveformButtons() const;
  std::array<FloatSpinEdit*, 3> valueFields() const;
  // The controls in the order the Tab key visits them: the box, the fields, then the buttons.
  std::array<QWidget*, ControlCount> tabOrder() const;
};
