// The baseline of the start-up benchmark: a bare Qt window of the panel's size, with nothing in
// it, started and measured exactly as the panel is. With --text it shows one line of text, which
// is what loading Qt's text stack (the font database, a font, shaping) costs any window.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <string_view>

#include "bench/FirstPaintProbe.h"

namespace {

// The panel's outer size: its client area, menu bar and status bar.
constexpr int PanelWidth = 441;
constexpr int PanelHeight = 386;

}  // namespace

int main(int argc, char** argv) {
  const auto mainStarted = bench::Clock::now();
  const bool withText = argc > 1 && std::string_view(argv[1]) == "--text";
  int qtArgc = 1;
  char programName[] = "tivolan_bench_bare_window";
  char* qtArgv[] = {programName, nullptr};
  QApplication application(qtArgc, qtArgv);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Tivolan"));
  window.setFixedSize(PanelWidth, PanelHeight);
  if (withText) {
    new QLabel(QStringLiteral("Générateur audio Tivolan"), &window);
  }
  const bench::FirstPaintProbe probe(mainStarted, &window);
  window.show();
  return QApplication::exec();
}
