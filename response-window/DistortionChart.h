// The distortion view: the device's THD and its harmonics 2 to 9, in dB below the fundamental,
// against a logarithmic frequency axis, a point added as each step is measured. A harmonic below
// the noise at a step has no point there. Where the mouse is, it says which frequency, for the
// window's read-out.
#pragma once

#include <QChartView>
#include <vector>

#include "measure/ResponsePoint.h"

class QLineSeries;
class QLogValueAxis;
class QValueAxis;

class DistortionChart : public QChartView {
  Q_OBJECT

 public:
  explicit DistortionChart(QWidget* parent = nullptr);

  void clear(double fromHz, double toHz);
  void add(const ResponsePoint& point);
  // THD first, then harmonics 2 to 9.
  const std::vector<QLineSeries*>& series() const { return series_; }

 signals:
  void hovered(double hz);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void rescale();

  std::vector<QLineSeries*> series_;
  QLogValueAxis* frequencyAxis_;
  QValueAxis* levelAxis_;
};
