// The impedance view: the device's |Z| in ohms on a logarithmic axis and its phase in degrees,
// against a logarithmic frequency axis, a point added as each step is measured through the series
// resistor. A step with a verdict (open, short) has no point. Where the mouse is, it says which
// frequency, for the window's read-out.
#pragma once

#include <QChartView>

#include "measure/ResponsePoint.h"

class QLineSeries;
class QLogValueAxis;
class QValueAxis;

class ImpedanceChart : public QChartView {
  Q_OBJECT

 public:
  explicit ImpedanceChart(QWidget* parent = nullptr);

  void clear(double fromHz, double toHz);
  void add(const ResponsePoint& point);
  QLineSeries& magnitude() { return *magnitude_; }
  QLineSeries& phase() { return *phase_; }

 signals:
  void hovered(double hz);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void rescale();

  QLineSeries* magnitude_;
  QLineSeries* phase_;
  QLogValueAxis* frequencyAxis_;
  QLogValueAxis* ohmAxis_;
  QValueAxis* phaseAxis_;
};
