// The window's repaint pacing: a burst of changes is drawn in at most one pass per frame, and
// the last change is always drawn, also when it came too soon after the last pass to be drawn
// at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/RepaintPacer.h"

namespace {

// A bound on every wait, so that a fault fails the test instead of hanging it; never a check of
// how fast anything is.
constexpr int WatchdogMs = 30000;

// A window with one label that notes each paint and the text it painted.
struct PacedWindow : QObject {
  PacedWindow() : window(std::make_unique<QWidget>()), label(new QLabel(window.get())) {
    window->resize(200, 50);
    label->resize(200, 50);
    label->installEventFilter(this);
    new RepaintPacer(window.get());
    window->show();
  }

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      painted = label->text();
    }
    return false;
  }

  std::unique_ptr<QWidget> window;
  QLabel* label;
  int paints = 0;
  QString painted;
};

TEST(RepaintPacerTest, ABurstOfChangesIsDrawnAtMostOncePerFrame) {
  PacedWindow paced;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(paced.window.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return paced.paints > 0; }, WatchdogMs));
  const int paintsBefore = paced.paints;

  // Each change followed by a turn of the event loop, as a stream of reports makes them.
  constexpr int Changes = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Changes; ++i) {
    paced.label->setText(QString::number(i));
    QCoreApplication::processEvents();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;

  // One pass per frame that began during the burst, and the one under way when it started: a
  // bound that grows with the time the burst took, so a slow machine never fails it.
  const auto frames = elapsed / RepaintPacer::FrameInterval + 2;
  EXPECT_LE(paced.paints - paintsBefore, frames);
  std::printf("%d changes in %.1f ms drawn in %d passes\n", Changes,
              std::chrono::duration<double, std::milli>(elapsed).count(),
              paced.paints - paintsBefore);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return paced.painted == QString::number(Changes - 1); }, WatchdogMs))
      << "last painted: " << paced.painted.toStdString();
}

TEST(RepaintPacerTest, AChangeRightAfterAPaintIsDrawnInTheNextFrame) {
  PacedWindow paced;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(paced.window.get()));
  paced.label->setText(QStringLiteral("first"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return paced.painted == QStringLiteral("first"); }, WatchdogMs));

  // At once after that paint: within the same frame, so held back, then drawn without any
  // further change to wake the window.
  paced.label->setText(QStringLiteral("second"));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return paced.painted == QStringLiteral("second"); }, WatchdogMs));
}

}  // namespace
