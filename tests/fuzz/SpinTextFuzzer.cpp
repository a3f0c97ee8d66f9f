// libFuzzer target: the float spin edit's text-to-value read, in four locales.
#include <QApplication>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/SpinTextHarness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  }
  // The widgets need an application object for the whole run; libFuzzer's argc and argv live as
  // long as the process.
  new QApplication(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::SpinTextHarness* const harness = new fuzz::SpinTextHarness();
  return fuzz::abortIfBroken(harness->check(std::span(data, size)));
}
