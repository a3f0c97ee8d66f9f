// The measurement session's news in this window's words: how a measurement ended, for the status
// bar, and which generator is bound, for the generator's label. The words are the Qt window's, in
// the window's language; the lower layers' own messages are shown as they are.
#pragma once

#include <string>

#include "response-session/SessionEnd.h"
#include "win32-response/WindowTexts.h"

std::wstring sessionEndWords(const WindowTexts& texts, const SessionEnd& end);
std::wstring generatorWords(const WindowTexts& texts, const GeneratorState& state);
