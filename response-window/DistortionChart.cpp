/*
 * Plots THD and each harmonic against frequency, extending the curves as steps are measured. The
 * constructor fills series_ by order, order 1 being THD, and add() finds a curve at its order
 * minus one. The curves themselves hold the data: rescale() reads them back to fit the level axis
 * after each clear() and each add() that brings distortion. Mouse moves go out as a frequency
 * through hovered.
 */
#include "response-window/DistortionChart.h"

#include <QChart>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

#include "plot/DistortionPlot.h"
#include "plot/PlotParts.h"

namespace {

// A clean device's harmonics lie 60 to 100 dB down: at least 20 dB of span, ticked about every
// 10 or 20 dB.
constexpr double MinimumSpanDb = 20.0;
constexpr double LevelTicks = 8.0;

}  // namespace

DistortionChart::DistortionChart(QWidget* parent)
    // Made with its chart: setChart would let go of a default one, which nothing deletes.
    : QChartView(new QChart, parent),
      frequencyAxis_(new QLogValueAxis),
      levelAxis_(new QValueAxis) {
  QChart* chart = this->chart();
  chart->legend()->setAlignment(Qt::AlignRight);
  frequencyAxis_->setBase(10.0);
  frequencyAxis_->setLabelFormat("%g");
  frequencyAxis_->setTitleText(tr("Frequency (Hz)"));
  frequencyAxis_->setMinorTickCount(8);
  levelAxis_->setTitleText(tr("Level (dBc)"));
  levelAxis_->setTickType(QValueAxis::TicksDynamic);
  levelAxis_->setTickAnchor(0.0);
  chart->addAxis(frequencyAxis_, Qt::AlignBottom);
  chart->addAxis(levelAxis_, Qt::AlignLeft);
  for (int order = 1; order <= HighestHarmonic; ++order) {
    auto* line = new QLineSeries;
    // Order 1 stands for THD, the sum of them all, drawn broad beneath the harmonics.
    line->setName(order == 1 ? tr("THD") : tr("Harmonic %1").arg(order));
    line->setPointsVisible(true);
    chart->addSeries(line);
    line->attachAxis(frequencyAxis_);
    line->attachAxis(levelAxis_);
    // The colours of tivolanctl's distortion plot.
    const Colour colour = distortionColour(order);
    QPen pen(QColor(colour.r, colour.g, colour.b));
    pen.setWidthF(order == 1 ? 4.0 : 2.0);
    line->setPen(pen);
    series_.push_back(line);
  }
  setRenderHint(QPainter::Antialiasing);
  setMouseTracking(true);
  clear(20.0, 20000.0);
}

void DistortionChart::clear(double fromHz, double toHz) {
  for (QLineSeries* line : series_) {
    line->clear();
  }
  // Both ends must be positive for the logarithmic axis. The top is widened slightly, 20000 to
  // 20002, so equal ends still give a range.
  frequencyAxis_->setRange(std::min(fromHz, toHz), std::max(fromHz, toHz) * 1.0001);
  rescale();
}

void DistortionChart::add(const ResponsePoint& point) {
  if (!point.distortion) {
    return;
  }
  const HarmonicSet& device = point.distortion->device;
  // THD and each harmonic are optional on their own; a missing one adds no point to its curve.
  if (device.thdDb) {
    series_.front()->append(point.frequencyHz, *device.thdDb);
  }
  for (const HarmonicLevel& harmonic : device.harmonics) {
    // The bounds keep the index inside series_ and off the THD curve: order 3 goes to series_[2],
    // while order 1 would land on series_[0].
    if (harmonic.dbc && harmonic.order >= 2 && harmonic.order <= HighestHarmonic) {
      series_[static_cast<std::size_t>(harmonic.order - 1)]->append(point.frequencyHz,
                                                                    *harmonic.dbc);
    }
  }
  rescale();
}

void DistortionChart::rescale() {
  // Reversed infinities let the first point set both bounds, and low stays above high when no
  // curve has a point.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  for (const QLineSeries* line : series_) {
    for (const QPointF& p : line->points()) {
      low = std::min(low, p.y());
      high = std::max(high, p.y());
    }
  }
  // With nothing drawn yet, -100 to -40 dBc is used until the first level arrives.
  if (!(low <= high)) {
    low = -100.0;
    high = -40.0;
  }
  const plotparts::TickedRange range = plotparts::tickedRange(low, high, MinimumSpanDb, LevelTicks);
  levelAxis_->setRange(range.low, range.high);
  levelAxis_->setTickInterval(range.step);
  levelAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(plotparts::stepDecimals(range.step)));
}

void DistortionChart::mouseMoveEvent(QMouseEvent* event) {
  QChartView::mouseMoveEvent(event);
  // All the curves share both axes, so the THD curve can map the position for them.
  const QPointF value =
      chart()->mapToValue(chart()->mapFromScene(mapToScene(event->pos())), series_.front());
  emit hovered(value.x());
}
