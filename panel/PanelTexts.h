// What the panel says, in the words and colours of its design.
#pragma once

#include <cstdint>
#include <string>

#include "panel/PanelView.h"
#include "protocol/Errors.h"

namespace hid {
struct OpenFailure;
}

namespace panel {

inline constexpr std::u16string_view DeviceDetectedText = u"Générateur audio Tivolan détecté";
inline constexpr std::u16string_view DeviceNotDetectedText =
    u"Générateur audio Tivolan non détecté";
inline constexpr Rgb clLime{0, 255, 0};
inline constexpr Rgb clRed{255, 0, 0};

// Why a change was not sent, where the frequency would have shown.
inline constexpr std::u16string_view FrequencyOutOfRangeText =
    u"Fréquence hors plage : 0 à 4 294 967,295 Hz";

// The status bar's message panel, the only one the program writes.
inline constexpr int MessagePanel = 1;

// "dwFreq = 1000000". The value is unsigned: a frequency of 2 147 483.648 Hz or more must not
// read as negative.
std::u16string FreqStatusText(std::uint32_t dwFreq);
// What the status bar says of a change the report could not carry.
std::u16string_view ReportProblemText(ReportProblem problem);
// "HID Error: " + the device's product string + " " + the code, unsigned.
std::u16string ReadErrorText(const std::u16string& productName, std::uint32_t error);
// Why a generator present on the machine is not taken, for the status bar.
std::u16string OpenFailureText(const std::string& node, const hid::OpenFailure& failure);

}  // namespace panel
