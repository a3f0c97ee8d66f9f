// What the detection label says, as Qt text: the panel core's words.
#pragma once

#include <QString>

#include "panel/PanelTexts.h"

inline const QString DeviceDetectedText = QString::fromUtf16(
    panel::DeviceDetectedText.data(), static_cast<qsizetype>(panel::DeviceDetectedText.size()));
inline const QString DeviceNotDetectedText =
    QString::fromUtf16(panel::DeviceNotDetectedText.data(),
                       static_cast<qsizetype>(panel::DeviceNotDetectedText.size()));
