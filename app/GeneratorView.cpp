#include "app/GeneratorView.h"

#include <QCheckBox>
#include <QRadioButton>

#include "app/FloatSpinEdit.h"

std::array<QWidget*, GeneratorView::ControlCount> GeneratorView::controls() const {
  return {enabled, sine, triangle, square, freq, phase, amplitude};
}

std::array<QWidget*, GeneratorView::ControlCount - 1> GeneratorView::followers() const {
  return {sine, triangle, square, freq, phase, amplitude};
}

std::array<QRadioButton*, 3> GeneratorView::waveformButtons() const {
  return {sine, triangle, square};
}

std::array<FloatSpinEdit*, 3> GeneratorView::valueFields() const {
  return {freq, phase, amplitude};
}

std::array<QWidget*, GeneratorView::ControlCount> GeneratorView::tabOrder() const {
  return {enabled, freq, phase, amplitude, sine, triangle, square};
}
