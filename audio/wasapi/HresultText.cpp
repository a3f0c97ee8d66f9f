/*
 * Builds one line of text for a failed call and converts strings between UTF-16 and UTF-8. The
 * words come from the system first, then from the table of audio codes, and the hexadecimal code
 * is added in either case, so an unknown failure still yields something to look up.
 */
#include "audio/wasapi/HresultText.h"

// clang-format off
#include <audioclient.h>
// clang-format on

#include <cstdio>

namespace audio::wasapi {
namespace {

struct KnownCode {
  HRESULT code;
  const char* meaning;
};

// The codes a capture meets, as the audio client documents them.
constexpr KnownCode AudioClientCodes[] = {
    {AUDCLNT_E_DEVICE_INVALIDATED,
     "the audio endpoint was unplugged, disabled or otherwise made unavailable"},
    {AUDCLNT_E_UNSUPPORTED_FORMAT, "the audio engine does not support this format"},
    {AUDCLNT_E_DEVICE_IN_USE, "the endpoint is in exclusive use by another program"},
    {AUDCLNT_E_SERVICE_NOT_RUNNING, "the Windows audio service is not running"},
    {AUDCLNT_E_ENDPOINT_CREATE_FAILED, "the endpoint could not be created"},
    {AUDCLNT_E_ALREADY_INITIALIZED, "the stream is already initialized"},
    {AUDCLNT_E_NOT_INITIALIZED, "the stream is not initialized"},
    {AUDCLNT_E_WRONG_ENDPOINT_TYPE, "the endpoint does not capture"},
    {AUDCLNT_E_BUFFER_SIZE_ERROR, "the audio engine refuses the buffer's size"},
    {AUDCLNT_E_CPUUSAGE_EXCEEDED, "the audio engine's processing time was exceeded"},
    {AUDCLNT_E_RESOURCES_INVALIDATED, "the stream's resources were invalidated"},
};

std::string systemText(HRESULT result) {
  wchar_t* text = nullptr;
  // The system allocates the text, so no length of ours can cut it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    return {};
  }
  std::string words = utf8Of(text);
  LocalFree(text);
  // System messages end in a line break; it is trimmed so that the code in brackets follows on the
  // same line.
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' ')) {
    words.pop_back();
  }
  return words;
}

}  // namespace

std::string hresultText(HRESULT result) {
  std::string words = systemText(result);
  if (words.empty()) {
    for (const KnownCode& known : AudioClientCodes) {
      if (known.code == result) {
        words = known.meaning;
      }
    }
  }
  char code[40];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lx", static_cast<unsigned long>(result));
  if (words.empty()) {
    return code;
  }
  words += " (";
  words += code;
  words += ')';
  return words;
}

std::string utf8Of(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') {
    return {};
  }
  // A length of -1 counts the terminating zero too: "é" gives 3, two bytes and the zero. So 0
  // means failure and 1 an empty text, and both return early.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

std::wstring wideOf(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  // Here the length is given, so no terminating zero is counted and none has to be removed
  // afterwards. A failed conversion gives 0 units and so an empty string.
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return wide;
}

}  // namespace audio::wasapi
