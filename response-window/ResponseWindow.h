// tivolan-response's window: what to measure (generator, range, steps, linear or logarithmic,
// settling time, capture device, reference input), Start and Stop, the live Bode plot with its
// read-out, and the export of what was measured as CSV or PNG.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "response-window/BodeChart.h"
#include "response-window/ResponseRunner.h"

class QCheckBox;
class QCommandLineParser;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

class ResponseWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit ResponseWindow(std::unique_ptr<ResponseRunner> runner, QWidget* parent = nullptr);

  BodeChart& chart() { return *chart_; }
  // What the buttons do once the user has named a file.
  bool exportCsv(const QString& path);
  bool exportPng(const QString& path);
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
  QCheckBox* restore_;
  QPushButton* start_;
  QPushButton* stop_;
  QPushButton* exportCsv_;
  QPushButton* exportPng_;
  BodeChart* chart_;
  QLabel* readout_;
  QLabel* generator_;
};
