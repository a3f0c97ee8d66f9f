#include "response-window/BodeChart.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "plot/PlotParts.h"
#include "response-session/ResponseReadout.h"
#include "response-window/WindowLanguage.h"

namespace {

constexpr double PhaseLimitDeg = 180.0;
constexpr double MinimumGainSpanDb = 6.0;
constexpr double GainTicks = 6.0;

std::optional<double> upperValue(const ResponsePoint& point, bool relative) {
  if (relative) {
    return point.gainDb;
  }
  return std::isfinite(point.dutDbfs) ? std::optional<double>(point.dutDbfs) : std::nullopt;
}

}  // namespace

BodeChart::BodeChart(QWidget* parent)
    // Made with its chart: setChart would let go of a default one, which nothing deletes.
    : QChartView(new QChart, parent),
      gain_(new QLineSeries),
      phase_(new QLineSeries),
      frequencyAxis_(new QLogValueAxis),
      gainAxis_(new QValueAxis),
      phaseAxis_(new QValueAxis) {
  QChart* chart = this->chart();
  chart->legend()->setAlignment(Qt::AlignBottom);
  gain_->setName(tr("Gain (dB)"));
  phase_->setName(tr("Phase (°)"));
  gain_->setPointsVisible(true);
  phase_->setPointsVisible(true);
  chart->addSeries(gain_);
  chart->addSeries(phase_);
  frequencyAxis_->setBase(10.0);
  frequencyAxis_->setLabelFormat("%g");
  frequencyAxis_->setTitleText(tr("Frequency (Hz)"));
  frequencyAxis_->setMinorTickCount(8);
  gainAxis_->setTitleText(tr("Gain (dB)"));
  phaseAxis_->setTitleText(tr("Phase (°)"));
  phaseAxis_->setRange(-PhaseLimitDeg, PhaseLimitDeg);
  phaseAxis_->setTickCount(9);
  // Ticks on whole steps of 1, 2 or 5 (0, 2, 4 dB), not the range cut into equal parts.
  gainAxis_->setTickType(QValueAxis::TicksDynamic);
  gainAxis_->setTickAnchor(0.0);
  chart->addAxis(frequencyAxis_, Qt::AlignBottom);
  chart->addAxis(gainAxis_, Qt::AlignLeft);
  chart->addAxis(phaseAxis_, Qt::AlignRight);
  gain_->attachAxis(frequencyAxis_);
  gain_->attachAxis(gainAxis_);
  phase_->attachAxis(frequencyAxis_);
  phase_->attachAxis(phaseAxis_);
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  clear(20.0, 20000.0, true);
}

void BodeChart::clear(double fromHz, double toHz, bool relative) {
  points_.clear();
  gain_->clear();
  phase_->clear();
  relative_ = relative;
  gain_->setName(relative ? tr("Gain (dB)") : tr("Level (dBFS)"));
  gainAxis_->setTitleText(relative ? tr("Gain (dB)") : tr("Level (dBFS)"));
  phase_->setVisible(relative);
  frequencyAxis_->setRange(std::min(fromHz, toHz), std::max(fromHz, toHz) * 1.0001);
  setGainRange(0.0, 0.0);
  readout_.clear();
  emit readoutChanged(readout_);
}

void BodeChart::add(const ResponsePoint& point) {
  points_.push_back(point);
  if (const auto value = upperValue(point, relative_)) {
    gain_->append(point.frequencyHz, *value);
  }
  if (point.phaseDeg) {
    phase_->append(point.frequencyHz, *point.phaseDeg);
  }
  rescaleGain();
}

void BodeChart::rescaleGain() {
  double low = 0.0;
  double high = 0.0;
  bool any = false;
  for (const ResponsePoint& point : points_) {
    if (const auto value = upperValue(point, relative_)) {
      low = any ? std::min(low, *value) : *value;
      high = any ? std::max(high, *value) : *value;
      any = true;
    }
  }
  if (!any) {
    return;
  }
  setGainRange(low, high);
}

void BodeChart::setGainRange(double low, double high) {
  const plotparts::TickedRange range =
      plotparts::tickedRange(low, high, MinimumGainSpanDb, GainTicks);
  gainAxis_->setRange(range.low, range.high);
  gainAxis_->setTickInterval(range.step);
  gainAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(plotparts::stepDecimals(range.step)));
}

QString BodeChart::readoutAt(double hz) const {
  const std::optional<ReadoutParts> parts = readoutPartsAt(points_, hz);
  if (!parts) {
    return {};
  }
  QString text = tr("Step %1: %2 Hz").arg(parts->step).arg(windowNumber(parts->frequencyHz, 3));
  if (parts->gainDb) {
    text += tr(", gain %1 dB").arg(windowNumber(*parts->gainDb, 3));
  }
  if (parts->phaseDeg) {
    text += tr(", phase %1°").arg(windowNumber(*parts->phaseDeg, 2));
  }
  if (parts->levelDbfs) {
    text += tr(", level %1 dBFS").arg(windowNumber(*parts->levelDbfs, 2));
  }
  if (parts->clipped.left && parts->clipped.right) {
    text += tr(", clipped (both inputs)");
  } else if (parts->clipped.left) {
    text += tr(", clipped (left input)");
  } else if (parts->clipped.right) {
    text += tr(", clipped (right input)");
  }
  switch (parts->impedance) {
    case ReadoutParts::Impedance::Measured:
      text += tr(", |Z| %1 Ω at %2°")
                  .arg(windowNumber(parts->ohms, 2))
                  .arg(windowNumber(parts->impedanceDeg, 1));
      break;
    case ReadoutParts::Impedance::Open:
      text += tr(", |Z|: open");
      break;
    case ReadoutParts::Impedance::Short:
      text += tr(", |Z|: short");
      break;
    case ReadoutParts::Impedance::Unmeasured:
      break;
  }
  switch (parts->thd) {
    case ReadoutParts::Thd::Measured:
      text += tr(", THD %1 % (%2 of %3 harmonics)")
                  .arg(windowNumber(parts->thdPercent, 4))
                  .arg(parts->counted)
                  .arg(parts->harmonics);
      break;
    case ReadoutParts::Thd::NoneAboveNoise:
      text += tr(", no harmonic above the noise");
      break;
    case ReadoutParts::Thd::Unmeasured:
      break;
  }
  return text;
}

void BodeChart::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  const QPointF value = chart()->mapToValue(chart()->mapFromScene(mapToScene(event->pos())), gain_);
  const QString text = readoutAt(value.x());
  if (text != readout_) {
    readout_ = text;
    emit readoutChanged(readout_);
  }
}
