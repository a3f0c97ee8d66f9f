// The measurement session's news in this window's words: how a measurement ended, for the status
// bar, and which generator is bound, for the generator's label. The words are the Qt window's.
#pragma once

#include <string>

#include "response-session/SessionEnd.h"

std::wstring sessionEndWords(const SessionEnd& end);
std::wstring generatorWords(const GeneratorState& state);
