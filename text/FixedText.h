// Numbers as people read them, the same in every locale.
#pragma once

#include <string>

// value with exactly `decimals` decimals, '.' as the separator.
std::string fixedText(double value, int decimals);
