// The words for a failed COM call of the audio stack: the system's text for its HRESULT
// (FormatMessageW, UTF-8) and the code itself, "Element not found. (HRESULT 0x80070490)". The
// audio client's own codes (AUDCLNT_E_*) have no text in the system's message table: those carry
// a sentence of ours that says what the code means.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

namespace audio::wasapi {

std::string hresultText(HRESULT result);

// UTF-8 for the system's UTF-16 (names, ids) and back.
std::string utf8Of(const wchar_t* text);
std::wstring wideOf(const std::string& text);

}  // namespace audio::wasapi
