// The live Bode plot: gain (left axis, dB) and phase (right axis, degrees) against a logarithmic
// frequency axis, a point added as each step is measured, and a read-out of the step nearest the
// mouse. Without a reference the gain curve shows the measured level instead.
#pragma once

#include <QChartView>
#include <QString>
#include <vector>

#include "measure/ResponsePoint.h"

class QLineSeries;
class QLogValueAxis;
class QValueAxis;
class QLabel;

class BodeChart : public QChartView {
  Q_OBJECT

 public:
  explicit BodeChart(QWidget* parent = nullptr);

  void clear(double fromHz, double toHz, bool relative);
  void add(const ResponsePoint& point);
  const std::vector<ResponsePoint>& points() const { return points_; }
  // What the read-out says now: the step nearest the mouse.
  QString readout() const { return readout_; }
  // The read-out for the step nearest this frequency.
  QString readoutAt(double hz) const;

 signals:
  void readoutChanged(const QString& text);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void rescaleGain();
  void setGainRange(double low, double high);

  QLineSeries* gain_;
  QLineSeries* phase_;
  QLogValueAxis* frequencyAxis_;
  QValueAxis* gainAxis_;
  QValueAxis* phaseAxis_;
  std::vector<ResponsePoint> points_;
  bool relative_ = true;
  QString readout_;
};
