/*
 * Draws measured impedance as two lines over one frequency axis, the magnitude on a logarithmic
 * scale and the phase on a linear one. Each accepted point goes to both lines, and the vertical
 * ranges are then worked out again from the points the lines hold. Clearing empties the lines and
 * sets the frequency range for the next measurement, so it comes before the first point.
 */
#include "response-window/ImpedanceChart.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A passive device's phase lies within a quarter turn.
constexpr double PassivePhaseDeg = 90.0;

}  // namespace

ImpedanceChart::ImpedanceChart(QWidget* parent)
    // Made with its chart: setChart would let go of a default one, which nothing deletes.
    : QChartView(new QChart, parent),
      magnitude_(new QLineSeries),
      phase_(new QLineSeries),
      frequencyAxis_(new QLogValueAxis),
      ohmAxis_(new QLogValueAxis),
      phaseAxis_(new QValueAxis) {
  QChart* chart = this->chart();
  chart->legend()->setAlignment(Qt::AlignBottom);
  magnitude_->setName(tr("|Z| (Ω)"));
  phase_->setName(tr("Phase (°)"));
  for (QLineSeries* line : {magnitude_, phase_}) {
    line->setPointsVisible(true);
    chart->addSeries(line);
  }
  frequencyAxis_->setBase(10.0);
  frequencyAxis_->setLabelFormat("%g");
  frequencyAxis_->setTitleText(tr("Frequency (Hz)"));
  frequencyAxis_->setMinorTickCount(8);
  ohmAxis_->setBase(10.0);
  ohmAxis_->setLabelFormat("%g");
  ohmAxis_->setTitleText(tr("|Z| (Ω)"));
  ohmAxis_->setMinorTickCount(8);
  phaseAxis_->setTitleText(tr("Phase (°)"));
  // Seven ticks fall on round angles in both ranges rescale sets: every 30° for ±90, every 60° for
  // ±180.
  phaseAxis_->setTickCount(7);
  chart->addAxis(frequencyAxis_, Qt::AlignBottom);
  chart->addAxis(ohmAxis_, Qt::AlignLeft);
  chart->addAxis(phaseAxis_, Qt::AlignRight);
  // A series attaches to an axis only once both are in the chart, so this follows addSeries and
  // addAxis.
  magnitude_->attachAxis(frequencyAxis_);
  magnitude_->attachAxis(ohmAxis_);
  phase_->attachAxis(frequencyAxis_);
  phase_->attachAxis(phaseAxis_);
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  clear(20.0, 20000.0);
}

void ImpedanceChart::clear(double fromHz, double toHz) {
  magnitude_->clear();
  phase_->clear();
  // The ends may come in either order. The small margin keeps the top frequency inside the axis
  // (20000 gives 20002) and leaves a range when both ends are equal.
  frequencyAxis_->setRange(std::min(fromHz, toHz), std::max(fromHz, toHz) * 1.0001);
  rescale();
}

void ImpedanceChart::add(const ResponsePoint& point) {
  // Both lines take the point or neither does. Written as !(x > 0), the last test turns away NaN
  // as well as zero and negative values, which have no place on a logarithmic axis.
  if (!point.impedance || point.impedance->verdict != ImpedanceVerdict::Measured ||
      !point.impedance->ohms || !point.impedance->degrees || !(*point.impedance->ohms > 0.0)) {
    return;
  }
  magnitude_->append(point.frequencyHz, *point.impedance->ohms);
  phase_->append(point.frequencyHz, *point.impedance->degrees);
  rescale();
}

void ImpedanceChart::rescale() {
  // Whole decades about the magnitudes; the phase within a quarter turn unless it goes beyond.
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  double widest = PassivePhaseDeg;
  for (const QPointF& p : magnitude_->points()) {
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  for (const QPointF& p : phase_->points()) {
    widest = std::max(widest, std::abs(p.y()));
  }
  // Without points low is still infinity and high 0, so the axis falls back to 1 to 100 Ω.
  if (!(low <= high)) {
    low = 1.0;
    high = 100.0;
  }
  const double lowDecade = std::pow(10.0, std::floor(std::log10(low)));
  double highDecade = std::pow(10.0, std::ceil(std::log10(high)));
  // Magnitudes that all equal a power of ten give one decade twice: 100 Ω alone becomes 100 to
  // 1000. Otherwise 8 and 150 Ω give 1 to 1000.
  if (highDecade <= lowDecade) {
    highDecade = lowDecade * 10.0;
  }
  ohmAxis_->setRange(lowDecade, highDecade);
  const double phaseEnd = widest > PassivePhaseDeg ? 180.0 : PassivePhaseDeg;
  phaseAxis_->setRange(-phaseEnd, phaseEnd);
}

void ImpedanceChart::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  // Either series would do here: only x is used, and both share the frequency axis.
  const QPointF value =
      chart()->mapToValue(chart()->mapFromScene(mapToScene(event->pos())), magnitude_);
  emit hovered(value.x());
}
