// An input of the system's own capture backend that every test machine has: it delivers silence
// at the pace the backend reads it. Empty where the system has none.
#pragma once

#include <string>

std::string silentInput();
