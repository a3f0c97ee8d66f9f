#include "panel/PanelTexts.h"

#include <string>

#include "device/hid/HidBackend.h"
#include "device/hid/WideText.h"
#include "link/GeneratorOpenFailureText.h"

namespace panel {

namespace {

std::u16string decimal(std::uint32_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

// Room for the whole line whatever the path and the system's text; the status bar fits it to its
// panel.
constexpr std::size_t StatusTextMaxUnits = 1024;

}  // namespace

std::u16string FreqStatusText(std::uint32_t dwFreq) {
  return u"dwFreq = " + decimal(dwFreq);
}

std::u16string_view ReportProblemText(ReportProblem problem) {
  switch (problem) {
    case ReportProblem::FrequencyOutOfRange:
      return FrequencyOutOfRangeText;
  }
  return FrequencyOutOfRangeText;
}

std::u16string ReadErrorText(const std::u16string& productName, std::uint32_t error) {
  return u"HID Error: " + productName + u" " + decimal(error);
}

std::u16string OpenFailureText(const std::string& node, const hid::OpenFailure& failure) {
  return hid::utf16FromUtf8(generatorOpenFailureText(node, failure), StatusTextMaxUnits);
}

}  // namespace panel
