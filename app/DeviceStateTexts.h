// What the detection label says.
#pragma once

#include <QString>

inline const QString DeviceDetectedText = QStringLiteral("Générateur audio Tivolan détecté");
inline const QString DeviceNotDetectedText = QStringLiteral("Générateur audio Tivolan non détecté");
