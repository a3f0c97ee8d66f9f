/*
 * Builds the window and carries a measurement through it: the controls are read into a
 * ResponseSettings, the runner starts with it, and its signals bring the steps, the points and the
 * end back to the views and the status bar. The controls are locked from the start until the
 * runner's finished signal. CSV and SVG exports take their points from chart_, while the tab shown
 * decides which view the PNG and SVG hold. Command-line options are written into the same
 * controls, so they reach a measurement by the same path as the user's entries.
 */
#include "response-window/ResponseWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "plot/BodePlotFile.h"
#include "response-window/WindowLanguage.h"
#include "response/ResponseOutput.h"
#include "response/SweepSchedule.h"

namespace {

// Above zero, since the frequency axes are logarithmic.
constexpr double LowestHz = 1.0;
constexpr int MaxSteps = 1000;
constexpr int MaxSettleMs = 10'000;
// The rate asked of the capture, and the source of the frequency boxes' upper limit.
constexpr unsigned RateHz = 48000;
constexpr double MaxSeriesOhms = 1e6;

}  // namespace

ResponseWindow::ResponseWindow(std::unique_ptr<ResponseRunner> runner, QWidget* parent)
    : QMainWindow(parent),
      runner_(std::move(runner)),
      gen_(new QComboBox),
      from_(new QDoubleSpinBox),
      to_(new QDoubleSpinBox),
      steps_(new QSpinBox),
      log_(new QCheckBox(tr("Logarithmic steps"))),
      settle_(new QSpinBox),
      input_(new QComboBox),
      reference_(new QComboBox),
      series_(new QDoubleSpinBox),
      restore_(new QCheckBox(tr("Put the generator back afterwards"))),
      start_(new QPushButton(tr("Start"))),
      stop_(new QPushButton(tr("Stop"))),
      exportCsv_(new QPushButton(tr("Export CSV…"))),
      exportPng_(new QPushButton(tr("Export PNG…"))),
      exportSvg_(new QPushButton(tr("Export SVG…"))),
      views_(new QTabWidget),
      chart_(new BodeChart),
      distortion_(new DistortionChart),
      impedance_(new ImpedanceChart(this)),
      readout_(new QLabel),
      generator_(new QLabel) {
  setWindowTitle(tr("Tivolan frequency response"));
  // The item's data is the generator's number, which settingsFromControls reads; applyOptions
  // relies on the order instead, item 0 being generator 1.
  gen_->addItem(tr("Generator 1"), 1);
  gen_->addItem(tr("Generator 2"), 2);
  for (QDoubleSpinBox* box : {from_, to_}) {
    // The top stays 1 Hz under half the capture rate: 48000 / 2 - 1 = 23999 Hz.
    box->setRange(LowestHz, RateHz / 2.0 - 1);
    box->setDecimals(3);
    box->setSuffix(tr(" Hz"));
  }
  from_->setValue(20.0);
  to_->setValue(20000.0);
  steps_->setRange(2, MaxSteps);
  steps_->setValue(31);
  log_->setChecked(true);
  settle_->setRange(0, MaxSettleMs);
  settle_->setValue(100);
  settle_->setSuffix(tr(" ms"));
  // Editable, so that a device the list lacks can be typed in; the settings take the text, not the
  // item.
  input_->setEditable(true);
  input_->addItem(QStringLiteral("default"));
  for (const auto& listed : runner_->inputs()) {
    const QString name = QString::fromStdString(listed.device);
    // A name already there is skipped, which covers "default" if the sound card layer lists it
    // too.
    if (input_->findText(name) < 0) {
      input_->addItem(name);
      input_->setItemData(input_->count() - 1, QString::fromStdString(listed.description),
                          Qt::ToolTipRole);
    }
  }
  // Keep this order: applyOptions picks left, right and none by the indexes 0, 1 and 2.
  reference_->addItem(tr("Left input"), static_cast<int>(ReferenceInput::Left));
  reference_->addItem(tr("Right input"), static_cast<int>(ReferenceInput::Right));
  reference_->addItem(tr("None: the left input's level only"),
                      static_cast<int>(ReferenceInput::None));
  restore_->setChecked(true);
  // 0: no series resistor, no impedance measured.
  series_->setRange(0.0, MaxSeriesOhms);
  series_->setDecimals(1);
  series_->setSuffix(tr(" Ω"));
  // A spin box shows this text in place of its minimum, here 0.
  series_->setSpecialValueText(tr("none"));

  // Every control says what it is, for screen readers as for the tests.
  gen_->setAccessibleName(tr("Generator"));
  from_->setAccessibleName(tr("From"));
  to_->setAccessibleName(tr("To"));
  steps_->setAccessibleName(tr("Steps"));
  settle_->setAccessibleName(tr("Settling time"));
  input_->setAccessibleName(tr("Capture device"));
  reference_->setAccessibleName(tr("Reference input"));
  series_->setAccessibleName(tr("Series resistor"));

  auto* form = new QFormLayout;
  form->addRow(tr("Generator"), gen_);
  form->addRow(tr("From"), from_);
  form->addRow(tr("To"), to_);
  form->addRow(tr("Steps"), steps_);
  form->addRow(QString(), log_);
  form->addRow(tr("Settling time"), settle_);
  form->addRow(tr("Capture device"), input_);
  form->addRow(tr("Reference input"), reference_);
  form->addRow(tr("Series resistor"), series_);
  form->addRow(QString(), restore_);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {start_, stop_}) {
    buttons->addWidget(button);
  }
  auto* exports = new QHBoxLayout;
  for (QPushButton* button : {exportCsv_, exportPng_, exportSvg_}) {
    exports->addWidget(button);
  }
  auto* side = new QVBoxLayout;
  side->addLayout(form);
  side->addLayout(buttons);
  side->addLayout(exports);
  side->addWidget(generator_);
  side->addStretch();
  auto* plot = new QVBoxLayout;
  views_->addTab(chart_, tr("Gain and phase"));
  views_->addTab(distortion_, tr("Distortion"));
  // Owned by the window while it has no tab (it has one only while a resistor is set), and
  // hidden there.
  impedance_->hide();
  plot->addWidget(views_, 1);
  plot->addWidget(readout_);
  auto* central = new QWidget;
  // The controls were made without a parent. Joining the layout of central gives them one, and
  // setCentralWidget passes central to the window, which then deletes them all with itself.
  auto* layout = new QHBoxLayout(central);
  layout->addLayout(side);
  layout->addLayout(plot, 1);
  setCentralWidget(central);
  resize(1100, 600);

  connect(start_, &QPushButton::clicked, this, &ResponseWindow::start);
  // Stop only asks the runner to end. The controls come back when finished arrives, not at the
  // click.
  connect(stop_, &QPushButton::clicked, runner_.get(), &ResponseRunner::stop);
  connect(exportCsv_, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export CSV"), "response.csv", tr("CSV (*.csv)"));
    // An empty path means that the user cancelled the dialog.
    if (!path.isEmpty()) {
      exportCsv(path);
    }
  });
  connect(exportPng_, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export PNG"), "response.png", tr("PNG (*.png)"));
    if (!path.isEmpty()) {
      exportPng(path);
    }
  });
  connect(exportSvg_, &QPushButton::clicked, this, [this] {
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export SVG"), "response.svg", tr("SVG (*.svg)"));
    if (!path.isEmpty()) {
      exportSvg(path);
    }
  });
  connect(chart_, &BodeChart::readoutChanged, readout_, &QLabel::setText);
  // This view and the impedance one report just a frequency; chart_ words the read-out for them,
  // so the text is the same under every tab.
  connect(distortion_, &DistortionChart::hovered, this,
          [this](double hz) { readout_->setText(chart_->readoutAt(hz)); });
  connect(impedance_, &ImpedanceChart::hovered, this,
          [this](double hz) { readout_->setText(chart_->readoutAt(hz)); });
  connect(runner_.get(), &ResponseRunner::stepStarted, this,
          [this](int step, int steps, double hz) {
            statusBar()->showMessage(
                tr("Step %1 of %2: %3 Hz").arg(step).arg(steps).arg(windowNumber(hz, 3)));
          });
  // Every view gets each point, shown or not, so switching tabs during a measurement loses
  // nothing.
  connect(runner_.get(), &ResponseRunner::pointMeasured, chart_, &BodeChart::add);
  connect(runner_.get(), &ResponseRunner::pointMeasured, distortion_, &DistortionChart::add);
  connect(runner_.get(), &ResponseRunner::pointMeasured, impedance_, &ImpedanceChart::add);
  connect(runner_.get(), &ResponseRunner::finished, this, [this](bool ok, const QString& text) {
    // The controls and the status text are brought up to date before measurementEnded goes out, so
    // a directly connected receiver that calls statusText gets the final text.
    setRunning(false);
    statusBar()->showMessage(text);
    emit measurementEnded(ok, text);
  });
  connect(runner_.get(), &ResponseRunner::generatorChanged, generator_, &QLabel::setText);
  setRunning(false);
}

// A non-empty problem is the sign of failure. The settings returned with it are only partly
// filled, so the caller must test problem before using them.
ResponseSettings ResponseWindow::settingsFromControls(QString& problem) const {
  ResponseSettings settings;
  settings.gen = gen_->currentData().toInt();
  SweepRange range{from_->value(), to_->value(), static_cast<std::size_t>(steps_->value()),
                   std::nullopt, log_->isChecked()};
  auto frequencies = sweepFrequencies(range);
  if (!frequencies) {
    problem = QString::fromStdString(frequencies.problem().message);
    return settings;
  }
  settings.frequencies = std::move(frequencies.value());
  settings.settleMs = settle_->value();
  settings.input = input_->currentText();
  settings.rateHz = RateHz;
  settings.reference = static_cast<ReferenceInput>(reference_->currentData().toInt());
  settings.restore = restore_->isChecked();
  // At 0 seriesOhms stays empty, which start also reads as no impedance tab.
  if (series_->value() > 0.0) {
    settings.seriesOhms = series_->value();
  }
  return settings;
}

void ResponseWindow::start() {
  QString problem;
  const ResponseSettings settings = settingsFromControls(problem);
  // Refused settings stop here, before any view is cleared: the previous results stay on show and
  // can still be exported.
  if (!problem.isEmpty()) {
    statusBar()->showMessage(problem);
    return;
  }
  // The views are emptied before the runner starts, so that no new point is wiped and none is
  // drawn among the old ones.
  chart_->clear(from_->value(), to_->value(), settings.reference != ReferenceInput::None);
  distortion_->clear(from_->value(), to_->value());
  impedance_->clear(from_->value(), to_->value());
  // The impedance's view is there while the measurement takes the impedance.
  const int impedanceTab = views_->indexOf(impedance_);
  // indexOf gives -1 for a page without a tab, so a second run with a resistor does not add the
  // tab twice. removeTab takes the page out without deleting it, and the same chart can be added
  // again later.
  if (settings.seriesOhms && impedanceTab < 0) {
    views_->addTab(impedance_, tr("Impedance"));
  } else if (!settings.seriesOhms && impedanceTab >= 0) {
    views_->removeTab(impedanceTab);
  }
  // Before the runner's start: if finished came during that call, locking afterwards would leave
  // the controls disabled with nothing running.
  setRunning(true);
  runner_->start(settings);
}

void ResponseWindow::setRunning(bool running) {
  // The list's type is spelled out because the controls are pointers to different classes, from
  // which no common element type can be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{
           gen_, from_, to_, steps_, log_, settle_, input_, reference_, series_, restore_, start_,
           exportCsv_, exportPng_, exportSvg_}) {
    control->setEnabled(!running);
  }
  stop_->setEnabled(running);
}

bool ResponseWindow::exportCsv(const QString& path) {
  QFile file(path);
  // The CSV holds the measured points whichever tab is shown.
  const std::string text = responseCsv(chart_->points());
  // The && keeps the write from being tried on a file that did not open, and a write that takes
  // fewer bytes than the text has counts as a failure.
  const bool ok =
      file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
      file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  statusBar()->showMessage(ok ? tr("Wrote %1").arg(path) : tr("Cannot write %1").arg(path));
  return ok;
}

bool ResponseWindow::exportPng(const QString& path) {
  // The image has the view's present size in the window. The format is named, so the path's suffix
  // does not decide it.
  const bool ok = views_->currentWidget()->grab().save(path, "PNG");
  statusBar()->showMessage(ok ? tr("Wrote %1").arg(path) : tr("Cannot write %1").arg(path));
  return ok;
}

// Returns an empty text when all went well. An option that is not given leaves its control as it
// was, and options applied before a problem is found stay applied.
QString ResponseWindow::applyOptions(const QCommandLineParser& parser) {
  const auto number = [&](const QString& name, double low, double high, auto apply) -> QString {
    if (!parser.isSet(name)) {
      return {};
    }
    bool ok = false;
    const double value = parser.value(name).toDouble(&ok);
    // Both bounds are allowed. The message fills its four places in one call, so a "%3" in what
    // the user typed is left as it is.
    if (!ok || value < low || value > high) {
      // The command line speaks English, as command-line tools do.
      return QString("--%1: \"%2\" is not between %3 and %4")
          .arg(name, parser.value(name),
               QString::number(low, 'g', QLocale::FloatingPointShortest),
               QString::number(high, 'g', QLocale::FloatingPointShortest));
    }
    apply(value);
    return {};
  };
  // The five calls all run, in this order, while the list is built; the loop then looks for the
  // first problem. With a bad --gen, a good --to is therefore still applied. The bounds come from
  // the controls' own ranges, except for --gen, where 2 selects index 1.
  for (const QString& problem :
       {number("gen", 1, 2, [&](double v) { gen_->setCurrentIndex(static_cast<int>(v) - 1); }),
        number("from", from_->minimum(), from_->maximum(), [&](double v) { from_->setValue(v); }),
        number("to", to_->minimum(), to_->maximum(), [&](double v) { to_->setValue(v); }),
        number("steps", steps_->minimum(), steps_->maximum(),
               [&](double v) { steps_->setValue(static_cast<int>(v)); }),
        number("settle", settle_->minimum(), settle_->maximum(),
               [&](double v) { settle_->setValue(static_cast<int>(v)); })}) {
    if (!problem.isEmpty()) {
      return problem;
    }
  }
  // The box starts checked, so there is an option for the linear case alone.
  if (parser.isSet("linear")) {
    log_->setChecked(false);
  }
  if (parser.isSet("input")) {
    // On an editable box this sets the text itself, so a device that is not listed is accepted as
    // well.
    input_->setCurrentText(parser.value("input"));
  }
  if (parser.isSet("reference")) {
    const QString side = parser.value("reference");
    // The indexes follow the order in which the constructor adds the items; -1 marks a word that
    // is none of the three.
    const int index = side == "left" ? 0 : side == "right" ? 1 : side == "none" ? 2 : -1;
    if (index < 0) {
      return QString("--reference: \"%1\" is not left, right or none").arg(side);
    }
    reference_->setCurrentIndex(index);
  }
  return {};
}

QString ResponseWindow::statusText() const {
  return statusBar()->currentMessage();
}

bool ResponseWindow::exportSvg(const QString& path) {
  // The plot writers take a byte string, so the path is put into the encoding Qt uses for file
  // names.
  const std::string file = QFile::encodeName(path).toStdString();
  const std::vector<ResponsePoint>& points = chart_->points();
  const QWidget* shown = views_->currentWidget();
  // Any tab but the distortion and impedance ones gives the Bode plot. All three are drawn from
  // chart_'s points, not from the lines of the view shown.
  const auto written = shown == distortion_  ? writeDistortionPlot(file, points)
                       : shown == impedance_ ? writeImpedancePlot(file, points)
                                             : writeBodePlot(file, points);
  statusBar()->showMessage(written ? tr("Wrote %1").arg(path) : tr("Cannot write %1").arg(path));
  return static_cast<bool>(written);
}
