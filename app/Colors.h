// The fixed colours of the window's design, by the names its designers used.
#pragma once

#include <QColor>

inline const QColor clLime{0, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clBlack{0, 0, 0};
inline const QColor clSilver{192, 192, 192};
inline const QColor clGray{128, 128, 128};
