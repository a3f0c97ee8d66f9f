#include "response-window/ResponseWindow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <optional>

#include "audio/sim/SimulatedCapture.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/ReportLayout.h"
#include "response-window/WindowLanguage.h"
#include "response/ResponseSequence.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using hid::SimulatedBackend;

constexpr double CornerHz = 1000.0;
// Generous: only a hang ends a wait.
constexpr int PatienceMs = 30'000;

// Serves the window's events until the condition holds; false when the patience runs out.
// (QTRY_ macros return silently on a time-out, which a GoogleTest body would count as a pass.)
bool waitUntil(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > PatienceMs) {
      return false;
    }
    QTest::qWait(10);
  }
  return true;
}

std::complex<double> lowPass(double hz) {
  return 1.0 / std::complex<double>(1.0, hz / CornerHz);
}

std::vector<std::uint8_t> generatorReport(const GenBlockFields& gen1, const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return {report.begin(), report.end()};
}

const GenBlockFields Before1 = GenBlockFor(false, cwTriangle, 440.0);
const GenBlockFields Before2 = GenBlockFor(true, cwSquare, 50.0);

// The window over a simulated generator that echoes every report, and a sound card that plays
// generator 1's tone on the left and through a first-order low-pass at 1 kHz on the right.
class WindowOnBench : public ::testing::Test {
 protected:
  void openWindow() {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
    sim_.pushReport(id_, generatorReport(Before1, Before2));
    auto makeCapture = [this] {
      audio::SimulatedBench bench;
      bench.tone = [this] { return toneOfGenerator1(); };
      bench.dut = lowPass;
      bench.shape = shape_;
      return audio::makeSimulatedCapture(bench);
    };
    window_ = std::make_unique<ResponseWindow>(std::make_unique<ResponseRunner>(
        sim_.sharedHandle(), sim_.makeChangeSource(), makeCapture));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  audio::SimulatedTone toneOfGenerator1() {
    const auto writes = sim_.writesTo(id_);
    if (writes.empty()) {
      return {};
    }
    TReportBuffer report{};
    std::copy_n(writes.back().begin(), report.size(), report.begin());
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
    return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
  }

  template <typename Widget>
  Widget* control(const QString& name) {
    for (Widget* widget : window_->findChildren<Widget*>()) {
      if (widget->accessibleName() == name || widget->property("text").toString() == name) {
        return widget;
      }
    }
    ADD_FAILURE() << "no control " << name.toStdString();
    return nullptr;
  }

  void click(const QString& button) {
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
  }

  // Types into a spin box as a person would: select all, type, Enter.
  void type(QAbstractSpinBox* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  }

  // Measures from..to in the given number of steps on the bench, and waits for the end.
  bool measure(const QString& from, const QString& to, const QString& steps) {
    type(control<QDoubleSpinBox>("From"), from);
    type(control<QDoubleSpinBox>("To"), to);
    type(control<QSpinBox>("Steps"), steps);
    type(control<QSpinBox>("Settling time"), "20");
    control<QComboBox>("Capture device")->setCurrentText("bench");
    click("Start");
    return waitUntil([&] { return control<QPushButton>("Start")->isEnabled(); });
  }

  SimulatedBackend sim_;
  SimulatedBackend::DeviceId id_{};
  // The device's output stage; none: linear.
  std::function<double(double)> shape_;
  std::unique_ptr<ResponseWindow> window_;
};

class ResponseWindowTest : public WindowOnBench {
 protected:
  ResponseWindowTest() { openWindow(); }
};

TEST_F(ResponseWindowTest, StartMeasuresEveryStepIntoThePlotAndExports) {
  type(control<QDoubleSpinBox>("From"), "100");
  type(control<QDoubleSpinBox>("To"), "10000");
  type(control<QSpinBox>("Steps"), "5");
  type(control<QSpinBox>("Settling time"), "20");
  control<QComboBox>("Capture device")->setCurrentText("bench");
  click("Start");
  EXPECT_FALSE(control<QPushButton>("Start")->isEnabled());
  EXPECT_TRUE(control<QPushButton>("Stop")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return control<QPushButton>("Start")->isEnabled(); }))
      << window_->statusText().toStdString();
  EXPECT_EQ(window_->chart().points().size(), 5u);
  EXPECT_EQ(window_->statusText(), "Measured 5 steps.");
  for (const ResponsePoint& point : window_->chart().points()) {
    SCOPED_TRACE(point.frequencyHz);
    EXPECT_NEAR(*point.gainDb, 20 * std::log10(std::abs(lowPass(point.frequencyHz))), 0.05);
    EXPECT_NEAR(*point.phaseDeg, std::arg(lowPass(point.frequencyHz)) * 180 / std::numbers::pi,
                0.5);
  }
  // Put back as it was: the last report is the one from before.
  EXPECT_EQ(sim_.writesTo(id_).back(), generatorReport(Before1, Before2));

  // The read-out follows the mouse: at the right end, the last step (10 kHz).
  QSignalSpy readouts(&window_->chart(), &BodeChart::readoutChanged);
  const QRectF plot = window_->chart().chart()->plotArea();
  QTest::mouseMove(window_->chart().viewport(),
                   window_->chart().mapFromScene(QPointF(plot.right() - 2, plot.center().y())));
  ASSERT_TRUE(waitUntil([&] {
    return window_->chart().readout().startsWith("Step 5: 9999.983 Hz, gain ");
  })) << window_->chart().readout().toStdString();

  const QString csv = QString::fromStdString(::testing::TempDir()) + "tivolan-response.csv";
  ASSERT_TRUE(window_->exportCsv(csv));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), 6);
  EXPECT_EQ(lines.first(),
            "step,frequency_hz,reference_dbfs,dut_dbfs,gain_db,phase_deg,measured_hz");
  const QString png = QString::fromStdString(::testing::TempDir()) + "tivolan-response.png";
  ASSERT_TRUE(window_->exportPng(png));
  EXPECT_FALSE(QImage(png).isNull());
}

// A device whose output stage bends, y = x + a2 x^2 + a3 x^3: the read-out gives its THD. For
// x = A cos its fundamental is A + 3 a3 A^3 / 4, its second a2 A^2 / 2, its third a3 A^3 / 4.
TEST_F(ResponseWindowTest, TheReadOutGivesTheDevicesThd) {
  constexpr double A2 = 0.02;
  constexpr double A3 = 0.01;
  shape_ = [](double x) { return x + A2 * x * x + A3 * x * x * x; };
  ASSERT_TRUE(measure("100", "2000", "3")) << window_->statusText().toStdString();
  ASSERT_EQ(window_->chart().points().size(), 3u);

  // Across the plot to its right end, the last step (2 kHz): a move to where the pointer already
  // is (the test before left it there) is no move.
  const QRectF plot = window_->chart().chart()->plotArea();
  QTest::mouseMove(window_->chart().viewport(),
                   window_->chart().mapFromScene(QPointF(plot.left() + 2, plot.center().y())));
  QTest::mouseMove(window_->chart().viewport(),
                   window_->chart().mapFromScene(QPointF(plot.right() - 2, plot.center().y())));
  ASSERT_TRUE(waitUntil([&] { return window_->chart().readout().startsWith("Step 3: "); }))
      << window_->chart().readout().toStdString();
  const QString readout = window_->chart().readout();
  const QRegularExpressionMatch thd =
      QRegularExpression(", THD ([0-9.]+) % \\(2 of 8 harmonics\\)$").match(readout);
  ASSERT_TRUE(thd.hasMatch()) << readout.toStdString();
  const double amplitude = 0.5 * std::abs(lowPass(window_->chart().points().back().frequencyHz));
  const double fundamental = amplitude + 0.75 * A3 * std::pow(amplitude, 3);
  const double expected =
      100 * std::hypot(0.5 * A2 * amplitude * amplitude, 0.25 * A3 * std::pow(amplitude, 3)) /
      fundamental;
  EXPECT_NEAR(thd.captured(1).toDouble() / expected, 1.0, 0.06);  // 0.5 dB
}

// The gain axis is ticked on whole steps of 1, 2 or 5 times a power of ten, with its ends on
// ticks, before a measurement and once the curve has set its range.
TEST_F(ResponseWindowTest, TheGainAxisIsTickedOnWholeSteps) {
  const auto expectWholeTicks = [this] {
    const auto axes = window_->chart().chart()->axes(Qt::Vertical);
    const auto gain = std::find_if(axes.begin(), axes.end(), [](QAbstractAxis* axis) {
      return axis->alignment() == Qt::AlignLeft;
    });
    ASSERT_NE(gain, axes.end());
    const auto* axis = qobject_cast<QValueAxis*>(*gain);
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
    EXPECT_EQ(axis->tickAnchor(), 0.0);
    const double step = axis->tickInterval();
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                std::abs(mantissa - 5) < 1e-9)
        << step;
    for (const double end : {axis->min(), axis->max()}) {
      EXPECT_NEAR(end / step, std::round(end / step), 1e-9) << end << " on steps of " << step;
    }
    const int ticks = static_cast<int>(std::round((axis->max() - axis->min()) / step));
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 12);
  };
  expectWholeTicks();
  ASSERT_TRUE(measure("100", "10000", "5")) << window_->statusText().toStdString();
  ASSERT_EQ(window_->chart().points().size(), 5u);
  expectWholeTicks();
}

// The distortion view, a tab beside the Bode plot: the device's THD and harmonics at each step,
// the read-out under the mouse there too, and its SVG drawn as tivolanctl draws it.
TEST_F(ResponseWindowTest, TheDistortionViewShowsTheDevicesHarmonics) {
  constexpr double A2 = 0.02;
  constexpr double A3 = 0.01;
  shape_ = [](double x) { return x + A2 * x * x + A3 * x * x * x; };
  ASSERT_TRUE(measure("100", "2000", "3")) << window_->statusText().toStdString();
  ASSERT_EQ(window_->chart().points().size(), 3u);

  auto* tabs = window_->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Gain and phase");
  EXPECT_EQ(tabs->tabText(1), "Distortion");
  EXPECT_FALSE(window_->distortionChart().isVisible());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  ASSERT_TRUE(waitUntil([&] { return window_->distortionChart().isVisible(); }));

  const auto& series = window_->distortionChart().series();
  ASSERT_EQ(series.size(), 9u);
  ASSERT_EQ(series[0]->count(), 3);  // THD at each step
  ASSERT_EQ(series[1]->count(), 3);  // the second harmonic, well above the noise
  for (int i = 0; i < 3; ++i) {
    const ResponsePoint& point = window_->chart().points()[static_cast<std::size_t>(i)];
    SCOPED_TRACE(point.frequencyHz);
    EXPECT_EQ(series[0]->at(i).y(), *point.distortion->device.thdDb);
    const double amplitude = 0.5 * std::abs(lowPass(point.frequencyHz));
    const double fundamental = amplitude + 0.75 * A3 * std::pow(amplitude, 3);
    EXPECT_NEAR(series[1]->at(i).y(),
                20 * std::log10(0.5 * A2 * amplitude * amplitude / fundamental), 0.5);
  }

  DistortionChart& view = window_->distortionChart();
  const QRectF plot = view.chart()->plotArea();
  QTest::mouseMove(view.viewport(), view.mapFromScene(QPointF(plot.left() + 2, plot.center().y())));
  QTest::mouseMove(view.viewport(),
                   view.mapFromScene(QPointF(plot.right() - 2, plot.center().y())));
  const auto readoutShows = [&](const QString& start) {
    for (const QLabel* label : window_->findChildren<QLabel*>()) {
      if (label->text().startsWith(start)) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(waitUntil([&] { return readoutShows("Step 3: "); }));

  const auto svgOf = [&](const char* name) {
    const QString path = QString::fromStdString(::testing::TempDir()) + name;
    EXPECT_TRUE(window_->exportSvg(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  };
  EXPECT_TRUE(svgOf("tivolan-distortion.svg").contains("Harmonic distortion"));
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  ASSERT_TRUE(waitUntil([&] { return window_->chart().isVisible(); }));
  EXPECT_TRUE(svgOf("tivolan-response.svg").contains("Frequency response"));
}

// A series resistor asks for the device's impedance: the bench's low-pass seen through 10 ohms is
// a capacitor, |Z| = R fc / f at -90 degrees. Its tab comes with it, with the read-out and the SVG.
TEST_F(ResponseWindowTest, ASeriesResistorMeasuresTheImpedanceIntoItsTab) {
  constexpr double SeriesOhms = 10.0;
  auto* tabs = window_->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 2);
  type(control<QDoubleSpinBox>("Series resistor"), "10");
  ASSERT_TRUE(measure("100", "10000", "3")) << window_->statusText().toStdString();
  EXPECT_EQ(window_->statusText(), "Measured 3 steps.");
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Impedance");

  ImpedanceChart& view = window_->impedanceChart();
  ASSERT_EQ(view.magnitude().count(), 3);
  for (int i = 0; i < 3; ++i) {
    const QPointF z = view.magnitude().at(i);
    SCOPED_TRACE(z.x());
    EXPECT_NEAR(z.y() / (SeriesOhms * CornerHz / z.x()), 1.0, 0.02);
    EXPECT_NEAR(view.phase().at(i).y(), -90.0, 1.0);
  }
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  ASSERT_TRUE(waitUntil([&] { return view.isVisible(); }));
  const QRectF plot = view.chart()->plotArea();
  QTest::mouseMove(view.viewport(),
                   view.mapFromScene(QPointF(plot.right() - 2, plot.center().y())));
  QTest::mouseMove(view.viewport(), view.mapFromScene(QPointF(plot.left() + 2, plot.center().y())));
  const auto readout = [&] {
    for (const QLabel* label : window_->findChildren<QLabel*>()) {
      if (label->text().startsWith("Step 1: ")) {
        return label->text();
      }
    }
    return QString();
  };
  ASSERT_TRUE(waitUntil([&] { return !readout().isEmpty(); }));
  EXPECT_TRUE(
      QRegularExpression(", \\|Z\\| 100\\.[0-9]{2} Ω at -90\\.[0-9]°").match(readout()).hasMatch())
      << readout().toStdString();

  const QString svg = QString::fromStdString(::testing::TempDir()) + "tivolan-impedance.svg";
  ASSERT_TRUE(window_->exportSvg(svg));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(">Impedance<"));

  // Without the resistor the next measurement takes no impedance, and its tab goes.
  type(control<QDoubleSpinBox>("Series resistor"), "0");
  ASSERT_TRUE(measure("100", "1000", "2")) << window_->statusText().toStdString();
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_FALSE(window_->chart().points().front().impedance.has_value());
}

// A device that takes the low steps past full scale: those steps are kept with no figure, and
// the read-out says they clipped.
TEST_F(ResponseWindowTest, TheReadOutSaysAStepClipped) {
  shape_ = [](double x) { return std::clamp(3.0 * x, -1.0, 1.0); };
  ASSERT_TRUE(measure("100", "10000", "3")) << window_->statusText().toStdString();
  ASSERT_EQ(window_->chart().points().size(), 3u);
  EXPECT_TRUE(window_->chart().points().front().clipped.right);
  EXPECT_FALSE(window_->chart().points().front().gainDb);
  EXPECT_FALSE(window_->chart().points().back().clipped.any());
  EXPECT_TRUE(window_->chart().readoutAt(100.0).startsWith("Step 1: "));
  EXPECT_TRUE(window_->chart().readoutAt(100.0).endsWith(", clipped (right input)"))
      << window_->chart().readoutAt(100.0).toStdString();
  EXPECT_FALSE(window_->chart().readoutAt(10000.0).contains("clipped"));
}

TEST_F(ResponseWindowTest, StopEndsTheMeasurementAndKeepsWhatWasMeasured) {
  type(control<QSpinBox>("Steps"), "200");
  type(control<QSpinBox>("Settling time"), "20");
  control<QComboBox>("Capture device")->setCurrentText("bench");
  click("Start");
  ASSERT_TRUE(waitUntil([&] { return window_->chart().points().size() >= 2; }))
      << window_->statusText().toStdString();
  click("Stop");
  EXPECT_TRUE(control<QPushButton>("Start")->isEnabled());
  EXPECT_TRUE(window_->statusText().startsWith("Stopped after step "))
      << window_->statusText().toStdString();
  const std::size_t kept = window_->chart().points().size();
  EXPECT_GE(kept, 2u);
  EXPECT_LT(kept, 200u);
  QTest::qWait(300);
  EXPECT_EQ(window_->chart().points().size(), kept);
  EXPECT_EQ(sim_.writesTo(id_).back(), generatorReport(Before1, Before2));
}

TEST_F(ResponseWindowTest, SaysWhyItCannotStart) {
  control<QComboBox>("Capture device")->setCurrentText("hw:9");
  click("Start");
  ASSERT_TRUE(waitUntil([&] { return control<QPushButton>("Start")->isEnabled(); }));
  EXPECT_EQ(window_->statusText(), "cannot open the capture device \"hw:9\": no such device");
  EXPECT_TRUE(window_->chart().points().empty());
  EXPECT_TRUE(sim_.writesTo(id_).empty());
}

// The runner asks the driver before it starts: a step the DDS makes 0 Hz of is refused in words,
// and the generator is not touched.
TEST(ResponseRunnerRefusal, AStepThatSynthesizesZeroHertzIsRefusedInWords) {
  SimulatedBackend sim;
  auto profile = generatorProfile();
  profile.echo = true;
  const auto id = sim.plug(profile);
  sim.pushReport(id, generatorReport(Before1, Before2));
  ResponseRunner runner(sim.sharedHandle(), sim.makeChangeSource(), [] {
    audio::SimulatedBench bench;
    bench.tone = [] { return audio::SimulatedTone{}; };
    return audio::makeSimulatedCapture(bench);
  });
  QSignalSpy finished(&runner, &ResponseRunner::finished);
  ResponseSettings settings;
  settings.frequencies = {0.05, 1000.0};
  settings.input = QStringLiteral("bench");
  runner.start(settings);
  ASSERT_TRUE(waitUntil([&] { return finished.size() > 0; }));
  EXPECT_FALSE(finished.first().at(0).toBool());
  EXPECT_EQ(finished.first().at(1).toString(),
            "a step of 0.050000 Hz synthesizes 0 Hz: the generator's smallest step is 0.0931 Hz");
  EXPECT_FALSE(runner.running());
  QTest::qWait(100);
  EXPECT_TRUE(sim.writesTo(id).empty());
}

}  // namespace

// The window in the user's language, as the program installs it: French under a French locale,
// English (the texts as written) otherwise; numbers with the locale's decimal sign.
class WindowLanguageTest : public WindowOnBench {
 protected:
  ~WindowLanguageTest() override {
    window_.reset();
    language_.reset();
    QLocale::setDefault(before_);
  }

  void openIn(const QLocale& locale) {
    QLocale::setDefault(locale);
    language_.emplace(locale);
    openWindow();
  }

  QLocale before_;
  std::optional<WindowLanguage> language_;
};

TEST_F(WindowLanguageTest, SpeaksTheUsersLanguageWhereItHasIt) {
  struct Case {
    QLocale locale;
    bool french;
    QString from;  // the From field's text: the locale's decimal sign
  };
  const Case cases[] = {
      {QLocale(QLocale::French, QLocale::France), true, "20,000 Hz"},
      {QLocale(QLocale::French, QLocale::Canada), true, "20,000 Hz"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), false, "20.000 Hz"},
      {QLocale(QLocale::German, QLocale::Germany), false, "20,000 Hz"},  // no German texts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    openIn(c.locale);
    EXPECT_EQ(language_->translated(), c.french);
    EXPECT_EQ(window_->windowTitle(),
              c.french ? "Tivolan — réponse en fréquence" : "Tivolan frequency response");
    EXPECT_NE(control<QPushButton>(c.french ? "Démarrer" : "Start"), nullptr);
    EXPECT_NE(control<QPushButton>(c.french ? "Exporter en CSV…" : "Export CSV…"), nullptr);
    QDoubleSpinBox* from = control<QDoubleSpinBox>(c.french ? "De" : "From");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->text(), c.from);
    EXPECT_NE(control<QComboBox>(c.french ? "Périphérique de capture" : "Capture device"), nullptr);
    const QString axis = window_->chart().chart()->axes(Qt::Horizontal).first()->titleText();
    EXPECT_EQ(axis, c.french ? "Fréquence (Hz)" : "Frequency (Hz)");
    auto* tabs = window_->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(1), c.french ? "Distorsion" : "Distortion");
    // Qt's own texts (its file dialogs' buttons) follow: Debian's qt6-translations-l10n.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              c.french ? "Annuler" : "Cancel");
    window_.reset();
    language_.reset();
  }
}

TEST_F(WindowLanguageTest, AFrenchMeasurementReadsInFrench) {
  openIn(QLocale(QLocale::French, QLocale::France));
  type(control<QDoubleSpinBox>("De"), "100");
  type(control<QDoubleSpinBox>("À"), "1000");
  type(control<QSpinBox>("Points"), "2");
  type(control<QSpinBox>("Temps de stabilisation"), "20");
  control<QComboBox>("Périphérique de capture")->setCurrentText("bench");
  click("Démarrer");
  ASSERT_TRUE(waitUntil([&] { return control<QPushButton>("Démarrer")->isEnabled(); }))
      << window_->statusText().toStdString();
  EXPECT_EQ(window_->statusText(), "2 points mesurés.");
  const QRectF plot = window_->chart().chart()->plotArea();
  QTest::mouseMove(window_->chart().viewport(),
                   window_->chart().mapFromScene(QPointF(plot.left() + 2, plot.center().y())));
  QTest::mouseMove(window_->chart().viewport(),
                   window_->chart().mapFromScene(QPointF(plot.right() - 2, plot.center().y())));
  ASSERT_TRUE(waitUntil([&] { return window_->chart().readout().startsWith("Point 2 : "); }))
      << window_->chart().readout().toStdString();
  EXPECT_TRUE(QRegularExpression("^Point 2 : [0-9]+,[0-9]{3} Hz, gain -?[0-9]+,[0-9]{3} dB, "
                                 "phase -?[0-9]+,[0-9]{2}°, niveau -?[0-9]+,[0-9]{2} dBFS")
                  .match(window_->chart().readout())
                  .hasMatch())
      << window_->chart().readout().toStdString();
}

TEST_F(WindowLanguageTest, TheSeriesResistorAndTheImpedanceSpeakFrench) {
  openIn(QLocale(QLocale::French, QLocale::France));
  QDoubleSpinBox* series = control<QDoubleSpinBox>("Résistance série");
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(series->text(), "aucune");
  type(series, "10");
  type(control<QDoubleSpinBox>("De"), "100");
  type(control<QDoubleSpinBox>("À"), "1000");
  type(control<QSpinBox>("Points"), "2");
  type(control<QSpinBox>("Temps de stabilisation"), "20");
  control<QComboBox>("Périphérique de capture")->setCurrentText("bench");
  click("Démarrer");
  ASSERT_TRUE(waitUntil([&] { return control<QPushButton>("Démarrer")->isEnabled(); }))
      << window_->statusText().toStdString();
  auto* tabs = window_->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Impédance");
  const QString readout = window_->chart().readoutAt(100.0);
  EXPECT_TRUE(
      QRegularExpression(", \\|Z\\| [0-9]+,[0-9]{2} Ω à -90,[0-9]°").match(readout).hasMatch())
      << readout.toStdString();
}

namespace {

// The options' refusals quote what was typed as it was, "%" and all.
TEST_F(ResponseWindowTest, AnOptionsRefusalQuotesItsValueAsTyped) {
  const struct {
    QStringList arguments;
    QString problem;
  } cases[] = {
      {{"--from", "%3x"}, "--from: \"%3x\" is not between 1 and 23999"},
      {{"--steps", "1"}, "--steps: \"1\" is not between 2 and 1000"},
      {{"--reference", "%1"}, "--reference: \"%1\" is not left, right or none"},
  };
  for (const auto& c : cases) {
    QCommandLineParser parser;
    for (const char* name : {"gen", "from", "to", "steps", "settle", "input", "reference"}) {
      parser.addOption(QCommandLineOption(name, name, "VALUE"));
    }
    parser.addOption(QCommandLineOption("linear"));
    ASSERT_TRUE(parser.parse(QStringList{"tivolan-response"} + c.arguments));
    EXPECT_EQ(window_->applyOptions(parser), c.problem);
  }
}

}  // namespace
