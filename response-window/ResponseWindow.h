// tivolan-response's window: what to measure (generator, range, steps, linear or logarithmic,
// settling time, capture device, reference input), Start and Stop, the measurement's views (the
// live Bode plot, the distortion) with a read-out of the step under the mouse, and the export of
// what was measured as CSV, PNG or SVG.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "response-window/BodeChart.h"
#include "response-window/DistortionChart.h"
#include "response-window/ImpedanceChart.h"
#include "response-window/ResponseRunner.h"

class QCheckBox;
class QCommandLineParser;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

class ResponseWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ResponseWindow(std::unique_ptr<ResponseRunner> runner, QWidget* parent = nullptr);

  BodeChart& chart() { return *chart_; }
  DistortionChart& distortionChart() { return *distortion_; }
  // Under its tab while the measurement takes the impedance (a series resistor is set).
  ImpedanceChart& impedanceChart() { return *impedance_; }
  // What the buttons do once the user has named a file. PNG: the view shown, as it is on the
  // screen; SVG: the view shown, drawn as tivolanctl response draws its plots.
  bool exportCsv(const QString& path);
  bool exportPng(const QString& path);
  bool exportSvg(const QString& path);
  QString statusText() const;
  // Fills the controls from the program's options; the text says what was wrong.
  QString applyOptions(const QCommandLineParser& parser);
  // What Start does.
  void startMeasurement() { start(); }

 signals:
  // ok: every step measured; the text as the status bar shows it.
  void measurementEnded(bool ok, const QString& text);

 private:
  void start();
  void setRunning(bool running);
  ResponseSettings settingsFromControls(QString& problem) const;

  std::unique_ptr<ResponseRunner> runner_;
  QComboBox* gen_;
  QDoubleSpinBox* from_;
  QDoubleSpinBox* to_;
  QSpinBox* steps_;
  QCheckBox* log_;
  QSpinBox* settle_;
  QComboBox* input_;
  QComboBox* reference_;
  QDoubleSpinBox* series_;
  QCheckBox* restore_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* exportCsv_;
  QPushButton* exportPng_;
  QPushButton* exportSvg_;
  QTabWidget* views_;
  BodeChart* chart_;
  DistortionChart* distortion_;
  ImpedanceChart* impedance_;
  QLabel* readout_;
  QLabel* generator_;
};
